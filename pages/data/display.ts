import { currentWindow, invoke } from "../shell";

/** What a display window is opened with. */
export const DISPLAY_WINDOW_SIZE = { width: 1024, height: 800 } as const;

// Where the operator types scores on this page, in its pixels; none when the form is not shown.
function scoreEntryArea(): { x: number; y: number; width: number; height: number } | undefined {
  const box = document.querySelector('[data-testid="score-entry"]')?.getBoundingClientRect();
  return box && box.width > 0 && box.height > 0 ? { x: box.left, y: box.top, width: box.width, height: box.height } : undefined;
}

/**
 * Asks the host for a separate window showing the game's board. Opened beside the controller, it
 * keeps clear of the score entry, so the operator can go on typing.
 */
export function openDisplayWindow(game: string): Promise<unknown> {
  const clear = scoreEntryArea();
  return invoke("create_display_window", { game, ...DISPLAY_WINDOW_SIZE, ...(clear ? { clear } : {}) });
}

/** Whether a refused display-window request was refused because that game's window is open. */
export function isAlreadyOpen(failure: unknown): boolean {
  return typeof failure === "string" && failure.startsWith("a window with label `display-") && failure.endsWith("` already exists");
}

/** Switches the window this page runs in to full screen. */
export async function enterFullScreen(): Promise<void> {
  await currentWindow().setFullscreen(true);
}

/** Whether the window this page runs in is full screen. */
export function isFullScreen(): Promise<boolean> {
  return currentWindow().isFullscreen();
}

/** Sets the window this page runs in to full screen or back. */
export async function setFullScreen(flag: boolean): Promise<void> {
  await currentWindow().setFullscreen(flag);
}

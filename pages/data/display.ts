import { currentWindow, invoke } from "../shell";

/** What a display window is opened with. */
export const DISPLAY_WINDOW_SIZE = { width: 1024, height: 800 } as const;

/** Asks the host for a separate window showing the game's board. */
export function openDisplayWindow(game: string): Promise<unknown> {
  return invoke("create_display_window", { game, ...DISPLAY_WINDOW_SIZE });
}

/** Switches the window this page runs in to full screen. */
export async function enterFullScreen(): Promise<void> {
  await currentWindow().setFullscreen(true);
}

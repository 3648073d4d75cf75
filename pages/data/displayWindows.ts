import { eq, inArray } from "drizzle-orm";
import { DISPLAY_WINDOW_SIZE } from "./display";
import { db, query } from "./gateway";
import { displayWindows, games } from "./schema";
import { invoke } from "../shell";

/** What the host says of a display window: open where and how, or closed. */
export interface DisplayWindowEvent {
  game: string;
  open: boolean;
  monitor?: string;
  fullscreen?: boolean;
}

export const DISPLAY_WINDOW_EVENT = "display-window";

function isEvent(payload: unknown): payload is DisplayWindowEvent {
  const p = payload as DisplayWindowEvent | null;
  return !!p && typeof p.game === "string" && typeof p.open === "boolean";
}

// Writes run one after another, in the order the host told them.
let queue: Promise<unknown> = Promise.resolve();

/** Keeps the remembered windows as the host reports them: open ones with their place, closed ones gone. */
export function rememberDisplayWindow(payload: unknown): Promise<unknown> {
  if (!isEvent(payload)) return queue;
  const { game, open } = payload;
  const monitor = typeof payload.monitor === "string" ? payload.monitor : "";
  const fullscreen = payload.fullscreen === true;
  queue = queue
    .then(() =>
      open
        ? query(db().insert(displayWindows).values({ game, monitor, fullscreen }).onConflictDoUpdate({ target: displayWindows.game, set: { monitor, fullscreen } }))
        : query(db().delete(displayWindows).where(eq(displayWindows.game, game))),
    )
    .catch((failure) => console.error("Failed to remember display window:", failure));
  return queue;
}

/**
 * Opens again the display windows open when the program last ran, each on its monitor and full
 * screen as it was; the full-screen ones last, so that they come up above the windowed ones. A game
 * deleted meanwhile is skipped (and forgotten) with one log line.
 */
export async function reopenDisplayWindows(): Promise<void> {
  const remembered = (await query(db().select().from(displayWindows))).sort((a, b) => Number(a.fullscreen) - Number(b.fullscreen));
  if (remembered.length === 0) return;
  const known = new Set(
    (await query(db().select({ snowflake: games.snowflake }).from(games).where(inArray(games.snowflake, remembered.map((w) => w.game))))).map(
      (g) => g.snowflake,
    ),
  );
  for (const window of remembered) {
    if (!known.has(window.game)) {
      console.warn(`Display window of game ${window.game} not reopened: the game no longer exists`);
      await query(db().delete(displayWindows).where(eq(displayWindows.game, window.game)));
      continue;
    }
    try {
      await invoke("create_display_window", { game: window.game, ...DISPLAY_WINDOW_SIZE, monitor: window.monitor, fullscreen: window.fullscreen });
    } catch (failure) {
      console.error("Failed to reopen display window:", failure);
    }
  }
}

/**
 * In the controller: remember display windows from now on, and with `reopen` open those of the
 * last run again (only the run's first controller page: asked again, an open window would come
 * to the front, over the controller).
 */
export function followDisplayWindows(
  subscribe: (event: string, handler: (payload: unknown) => void) => () => void,
  { reopen }: { reopen: boolean },
): () => void {
  const stop = subscribe(DISPLAY_WINDOW_EVENT, (payload) => void rememberDisplayWindow(payload));
  if (reopen) reopenDisplayWindows().catch((failure) => console.error("Failed to reopen display windows:", failure));
  return stop;
}

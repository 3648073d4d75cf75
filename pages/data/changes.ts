import { DATABASE_URL } from "./gateway";
import { useScoreStore } from "./scores";

/** The event the host sends every page after a command committed changes. */
export const CHANGES_EVENT = "sql:changed";

/** What the event carries: the database text and the tables whose rows changed. */
export interface ChangesPayload {
  db: string;
  tables: string[];
}

export type Subscribe = (event: string, handler: (payload: unknown) => void) => () => void;

/** The tables a payload names for our database; null when it is not about it. */
export function changedTables(payload: unknown): Set<string> | null {
  if (typeof payload !== "object" || payload === null) return null;
  const { db, tables } = payload as Partial<ChangesPayload>;
  if (db !== DATABASE_URL || !Array.isArray(tables)) return null;
  return new Set(tables.filter((t): t is string => typeof t === "string"));
}

// Games whose boards are on screen, with how many boards show each.
const openBoards = new Map<string, number>();

/** Marks a board of `game` as shown until the returned function runs. */
export function openBoard(game: string): () => void {
  openBoards.set(game, (openBoards.get(game) ?? 0) + 1);
  let open = true;
  return () => {
    if (!open) return;
    open = false;
    const left = (openBoards.get(game) ?? 1) - 1;
    if (left > 0) openBoards.set(game, left);
    else openBoards.delete(game);
  };
}

export function openBoardGames(): string[] {
  return [...openBoards.keys()];
}

// What a board draws from: a display page reloads its board when any of them changed.
const BOARD_TABLES = ["scores", "games", "players", "rosters"];

/**
 * Reloads what this page shows when another command (from any window) changed
 * it: the scores of every open board, or, given `board` (a display page, which
 * writes nothing and holds only its board's records), that whole board when
 * anything it draws from changed. An empty table list means the host could not
 * tell which tables changed, so everything is reloaded.
 */
export function followChanges(subscribe: Subscribe, { board }: { board?: (game: string) => Promise<void> } = {}): () => void {
  return subscribe(CHANGES_EVENT, (payload) => {
    const tables = changedTables(payload);
    if (!tables) return;
    const touched = (table: string) => tables.size === 0 || tables.has(table);
    if (board) {
      if (BOARD_TABLES.some(touched)) for (const game of openBoardGames()) void board(game);
    } else if (touched("scores")) {
      const scores = useScoreStore.getState();
      for (const game of openBoardGames()) void scores.fetchUniqueScoresByGame(game);
    }
  });
}

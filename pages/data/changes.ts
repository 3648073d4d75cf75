import { DATABASE_URL } from "./gateway";
import { useGameStore } from "./games";
import { usePlayerStore } from "./players";
import { useRosterStore } from "./rosters";
import { useScoreList } from "./scoreList";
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

// Games whose boards (or score lists) are on screen, with how many show each.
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

/**
 * Reloads what this page shows when a command (from any window) changed it: the
 * boards and score list on screen, which depend on scores, players (names,
 * deletions), rosters (participants, bans) and games (roster, rule); with `lists`
 * the games, players and rosters too; with `games` (a display page, which holds
 * only its own game) that instead of the games list. An empty table list means
 * the host could not tell which tables changed, so everything is reloaded.
 */
export function followChanges(
  subscribe: Subscribe,
  { lists, games }: { lists: boolean; games?: () => Promise<unknown> },
): () => void {
  return subscribe(CHANGES_EVENT, (payload) => {
    const tables = changedTables(payload);
    if (!tables) return;
    const touched = (table: string) => tables.size === 0 || tables.has(table);
    if (["scores", "players", "rosters", "games"].some(touched)) {
      void useScoreStore.getState().reloadShown(openBoardGames());
      void useScoreList.getState().reload(openBoardGames());
    }
    if (games && touched("games")) void games();
    if (!lists) return;
    if (touched("games")) void useGameStore.getState().fetchGames();
    if (touched("players")) void usePlayerStore.getState().fetchPlayers();
    if (touched("rosters")) void useRosterStore.getState().fetchRosters();
  });
}

import { eq } from "drizzle-orm";
import { openBoardGames } from "./changes";
import { useGameStore } from "./games";
import { db, query } from "./gateway";
import { games, type Game } from "./schema";
import { readRecords } from "./stored";

/**
 * Loads what a display window's board needs besides its board itself (which
 * comes ranked from one statement, names included): its game, by snowflake,
 * and nothing else, so a window costs the same with ten games or ten thousand.
 * A failure is logged and leaves the board as it was.
 */
export async function loadDisplayBoard(game: string): Promise<void> {
  try {
    const rows = game ? ((await query(db().select().from(games).where(eq(games.snowflake, game)))) as unknown[]) : [];
    // Read like every list: a damaged field falls back, the board still shows.
    const [record] = readRecords<Game>("games", rows);
    useGameStore.setState({ games: record ? [record] : [] });
  } catch (failure) {
    console.error("Failed to load the board:", failure);
  }
}

/** Loads again the games of the boards on screen. */
export function reloadShownGames(): Promise<unknown> {
  return Promise.all(openBoardGames().map(loadDisplayBoard));
}

import { eq, inArray } from "drizzle-orm";
import { db, query } from "./gateway";
import { parseGameData, useGameStore } from "./games";
import { usePlayerStore } from "./players";
import { DEFAULT_ROWS, displayRowCount } from "./ranking";
import { LIST_LIMIT } from "./records";
import { useRosterStore } from "./rosters";
import { games, players, rosters, type Game, type Player, type Roster, type Score } from "./schema";
import { ScoreService, useScoreStore } from "./scores";

// Names are asked for in batches well below SQLite's limit of bound values.
const NAME_BATCH = 500;

/**
 * The players a board draws, best score first: the latest score of each player
 * (as fetched), kept when the roster's allow list lets them in, ordered as the
 * board ranks them (a stable sort, so ties keep the fetch order).
 */
export function boardCandidates(rows: Score[], roster: Pick<Roster, "allow"> | undefined): string[] {
  const allow = Array.isArray(roster?.allow) && roster.allow.length > 0 ? new Set(roster.allow) : undefined;
  const value = (amount: unknown) => Number(amount ?? 0) || 0;
  const seen = new Set<string>();
  const ranked = rows.filter((row) => !allow || allow.has(row.player)).sort((a, b) => value(b.amount) - value(a.amount));
  const out: string[] = [];
  for (const row of ranked) if (!seen.has(row.player)) (seen.add(row.player), out.push(row.player));
  return out;
}

/** The first `count` players of `wanted` (in its order) that exist. */
async function boardPlayers(wanted: string[], count: number): Promise<Player[]> {
  const found = new Map<string, Player>();
  for (let start = 0; start < wanted.length && found.size < count; ) {
    // Players deleted since their score was entered take no row: ask for the next ones.
    const batch = wanted.slice(start, start + Math.min(NAME_BATCH, count));
    start += batch.length;
    for (const player of await query(db().select().from(players).where(inArray(players.snowflake, batch)))) found.set(player.snowflake, player);
  }
  return wanted.flatMap((snowflake) => found.get(snowflake) ?? []).slice(0, count);
}

/**
 * Loads exactly what one display window's board draws into this page's stores:
 * the game, its roster, the game's scores and the players on the board, each by
 * snowflake, so a window costs the same with ten players or ten thousand. The
 * stores change together, in one task, so the board redraws once. A failure is
 * logged and leaves the board as it was.
 */
export async function loadDisplayBoard(game: string): Promise<void> {
  try {
    const [record]: Game[] = game ? await query(db().select().from(games).where(eq(games.snowflake, game))) : [];
    const [roster]: Roster[] = record?.roster
      ? await query(db().select().from(rosters).where(eq(rosters.snowflake, record.roster)))
      : [];
    const rows = record ? await ScoreService.getUniqueScoresByGame(game, LIST_LIMIT) : [];
    const display = parseGameData(record?.data).displays?.[0];
    const count = Math.min(displayRowCount(display?.rows, DEFAULT_ROWS), LIST_LIMIT);
    const shown = await boardPlayers(boardCandidates(rows, roster), count);
    useGameStore.setState({ games: record ? [record] : [] });
    useRosterStore.setState({ rosters: roster ? [roster] : [] });
    usePlayerStore.setState({ players: shown });
    if (record) useScoreStore.setState((state) => ({ gameScores: { ...state.gameScores, [game]: rows } }));
  } catch (failure) {
    console.error("Failed to load the board:", failure);
  }
}

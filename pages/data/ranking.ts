import { parseGameData, useGameStore } from "./games";
import { usePlayerStore } from "./players";
import { useRosterStore } from "./rosters";
import type { Game, Player, Roster, Score } from "./schema";
import { useScoreStore } from "./scores";

/** One line of a high-score table. */
export interface HighScoreEntry {
  player: string;
  score: number;
}

export interface HighScores {
  /** The game, or undefined when no loaded game has the snowflake. */
  game: Game | undefined;
  title: string;
  /** How many rows the table draws: the entries, then empty rows. */
  rows: number;
  entries: HighScoreEntry[];
}

export interface RankingSources {
  games: Game[];
  players: Player[];
  rosters: Roster[];
  gameScores: Record<string, Score[]>;
}

export const DEFAULT_TITLE = "High Scores";
export const DEFAULT_ROWS = 10;

/** The stores' current lists, which is what the tables rank from. */
export function rankingSources(): RankingSources {
  return {
    games: useGameStore.getState().games,
    players: usePlayerStore.getState().players,
    rosters: useRosterStore.getState().rosters,
    gameScores: useScoreStore.getState().gameScores,
  };
}

/**
 * Players who may appear on the game's board and in its score entry, in player
 * order: the roster's `allow` list when the game names a loaded roster whose list
 * is not empty, otherwise everyone. `deny` and the opt lists take no part.
 */
export function eligiblePlayers(
  game: Pick<Game, "roster"> | null | undefined,
  players: Player[] = usePlayerStore.getState().players,
  rosters: Roster[] = useRosterStore.getState().rosters,
): Player[] {
  const wanted = game?.roster;
  const roster = wanted == null ? undefined : rosters.find((r) => r.snowflake === wanted);
  const allow = roster?.allow;
  if (!Array.isArray(allow) || allow.length === 0) return players;
  const allowed = new Set(allow);
  return players.filter((player) => allowed.has(player.snowflake));
}

/**
 * The row count a display asks for: a whole number ≥ 0, as a number or as decimal
 * text. Anything else (absent, empty, or text that reads as no such number) falls
 * back to the table's own count.
 */
export function displayRowCount(rows: unknown, fallback: number): number {
  if (typeof rows === "number") return Number.isInteger(rows) && rows >= 0 ? rows : fallback;
  if (typeof rows === "string" && /^\s*\d+\s*$/.test(rows)) return Number(rows);
  return fallback;
}

const scoreValue = (amount: unknown) => Number(amount ?? 0) || 0;

/**
 * A game's board: each player's latest score (rows as fetched, player snowflake
 * order), kept when the player is eligible, highest first. The sort is stable, so
 * equal scores keep the fetch order. Lookups go through a map, so the work is
 * linear in players and scores apart from the sort itself.
 */
export function rankHighScores(
  gameSnowflake: string,
  defaultRows: number = DEFAULT_ROWS,
  sources: RankingSources = rankingSources(),
): HighScores {
  const game = sources.games.find((g) => g.snowflake === gameSnowflake);
  const rows = Object.hasOwn(sources.gameScores, gameSnowflake) ? sources.gameScores[gameSnowflake]! : [];

  // First player with a snowflake wins, as a scan of the list would find it.
  const eligible = new Map<string, Player>();
  for (const player of eligiblePlayers(game, sources.players, sources.rosters)) {
    if (!eligible.has(player.snowflake)) eligible.set(player.snowflake, player);
  }

  const entries: HighScoreEntry[] = [];
  for (const row of rows) {
    const player = eligible.get(row.player);
    if (player) entries.push({ player: player.name, score: row.amount });
  }
  entries.sort((a, b) => scoreValue(b.score) - scoreValue(a.score));

  const displays = parseGameData(game?.data).displays;
  const display = Array.isArray(displays) ? displays[0] : undefined;
  const title = typeof display?.title === "string" && display.title !== "" ? display.title : DEFAULT_TITLE;
  const count = displayRowCount(display?.rows, defaultRows);
  return { game, title, rows: count, entries: entries.slice(0, count) };
}

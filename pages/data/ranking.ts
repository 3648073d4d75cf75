import { parseGameData, useGameStore } from "./games";
import { usePlayerStore } from "./players";
import { useRosterStore } from "./rosters";
import type { Game, Player, Roster } from "./schema";
import { useScoreStore, type Board, type RankRule } from "./scores";
import { LIST_LIMIT } from "./records";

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
  boards: Record<string, Board>;
}

export const DEFAULT_TITLE = "High Scores";
export const DEFAULT_ROWS = 10;

export const RANK_RULES: { rule: RankRule; label: string }[] = [
  { rule: "best", label: "Best score" },
  { rule: "latest", label: "Latest score" },
];

/** The stores' current lists, which is what the tables rank from. */
export function rankingSources(): RankingSources {
  return { games: useGameStore.getState().games, boards: useScoreStore.getState().boards };
}

/** The game's ranking rule: "best" when its data says so, else "latest" (as games made before the choice). */
export function rankRule(game: { data?: unknown } | null | undefined): RankRule {
  return parseGameData(game?.data).rank === "best" ? "best" : "latest";
}

/** The damage of a roster's participants and bans: what decides who a game offers. */
export function damagedLists(roster: Roster | null | undefined): NonNullable<Roster["damaged"]> {
  return (roster?.damaged ?? []).filter((d) => d.field === "allow" || d.field === "deny");
}

/** The game's roster when its participants or bans could not be read. */
export function damagedRosterOf(game: { roster?: string | null } | null | undefined, rosters: Roster[]): Roster | undefined {
  const roster = game?.roster == null ? undefined : rosters.find((r) => r.snowflake === game.roster);
  return damagedLists(roster).length > 0 ? roster : undefined;
}

/**
 * Players who may appear on the game's board and in its score entry, in player
 * order: never a player the roster bans (`deny`); of the others, the roster's
 * `allow` list when the game names a loaded roster whose list is not empty,
 * otherwise everyone. The opt lists take no part. The board query applies the
 * same rule in SQL.
 */
export function eligiblePlayers(
  game: Pick<Game, "roster"> | null | undefined,
  players: Player[] = usePlayerStore.getState().players,
  rosters: Roster[] = useRosterStore.getState().rosters,
): Player[] {
  const wanted = game?.roster;
  const roster = wanted == null ? undefined : rosters.find((r) => r.snowflake === wanted);
  // Participants or bans that cannot be read could have kept anyone out: no one is offered until
  // the roster is mended (its boards read such a list as empty; the game is marked).
  if (roster && damagedLists(roster).length > 0) return [];
  const allow = Array.isArray(roster?.allow) ? roster.allow : [];
  const denied = new Set(Array.isArray(roster?.deny) ? roster.deny : []);
  const allowed = new Set(allow);
  return players.filter((player) => !denied.has(player.snowflake) && (allowed.size === 0 || allowed.has(player.snowflake)));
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

/** Title and row count of the game's first display. */
export function boardLayout(game: { data?: unknown } | null | undefined, defaultRows: number = DEFAULT_ROWS): { title: string; rows: number } {
  const displays = parseGameData(game?.data).displays;
  const display = Array.isArray(displays) ? displays[0] : undefined;
  const title = typeof display?.title === "string" && display.title !== "" ? display.title : DEFAULT_TITLE;
  return { title, rows: displayRowCount(display?.rows, defaultRows) };
}

/**
 * What a board of the game asks the database for: its rule and as many rows as
 * it draws (never more than a list fetch, so a mistyped count of millions cannot
 * stall the page).
 */
export function boardRequest(game: { data?: unknown } | null | undefined, defaultRows: number = DEFAULT_ROWS): { rule: RankRule; limit: number } {
  return { rule: rankRule(game), limit: Math.min(boardLayout(game, defaultRows).rows, LIST_LIMIT) };
}

/**
 * A game's board as a table draws it: the rows ranked by the board query (rule,
 * roster and bans applied in SQL), the title, and the row count.
 */
export function rankHighScores(
  gameSnowflake: string,
  defaultRows: number = DEFAULT_ROWS,
  sources: RankingSources = rankingSources(),
): HighScores {
  const game = sources.games.find((g) => g.snowflake === gameSnowflake);
  const board = Object.hasOwn(sources.boards, gameSnowflake) ? sources.boards[gameSnowflake]! : undefined;
  const { title, rows: count } = boardLayout(game, defaultRows);
  const entries = (board?.rows ?? []).slice(0, count).map((row) => ({ player: row.name, score: row.amount }));
  return { game, title, rows: count, entries };
}

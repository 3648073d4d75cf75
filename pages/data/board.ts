import { sql, type SQL } from "drizzle-orm";
import BOARD_SQL from "../../src/sql/board.sql?raw";
import { db, query } from "./gateway";
import type { Score } from "./schema";
import { readRecord } from "./stored";

/** Which of a player's scores counts on a game's board. */
export type RankRule = "best" | "latest";

/** A score as a board or a score list shows it: with its player's name and board position. */
export interface ListedScore extends Score {
  /** The player's name; null once the player is deleted. */
  name: string | null;
  /** 1 for the top of the board; null when the score does not count or cannot appear. */
  position: number | null;
}

/** A board row: its player exists and it has a place. */
export type BoardRow = ListedScore & { name: string; position: number };

/** What a player has scored in one game. */
export interface PlayerGameSummary {
  game: string;
  /** The game's name; null when the game is deleted. */
  name: string | null;
  count: number;
  best: number;
  latest: number;
  units: string;
}

// A list of the game's roster as a set of snowflakes. The roster is looked up
// here, not taken from a store, so a board needs only the game's snowflake. A
// list that is missing or not a JSON array counts as empty.
function rosterList(game: string, list: "allow" | "deny"): SQL {
  const column = sql.raw(list);
  const stored = sql`(select ${column} from rosters where snowflake = (select roster from games where snowflake = ${game} order by id limit 1) order by id limit 1)`;
  return sql`select value from json_each((select case when json_valid(l) then (case when json_type(l) = 'array' then l end) end from (select ${stored} as l))) where type = 'text'`;
}

// Whether the score's player (column `<alias>.player`) can be on the board:
// they exist, are not banned, and are on the participants list when it has one.
function eligible(game: string, alias: string): SQL {
  const player = sql.raw(`${alias}.player`);
  return sql`exists (select 1 from players where snowflake = ${player}) and ${player} not in (${rosterList(game, "deny")}) and (not exists (${rosterList(game, "allow")}) or ${player} in (${rosterList(game, "allow")}))`;
}

// Board order: highest first, the earlier score first on a tie.
const BOARD_ORDER = sql.raw("amount desc, id");

const LISTED_COLUMNS = sql.raw(
  "s.id, s.snowflake, s.player, s.game, s.unit, s.amount, s.created_at, s.updated_at, (select name from players where snowflake = s.player order by id limit 1)",
);

/**
 * A statement written with named parameters (":game_id") as a builder statement: the bridge binds by
 * position, so each name becomes its value bound where it stands. Comments are dropped (the
 * gateway tells a read by its first word) and quoted text is left as it is.
 */
export function withNamedValues(text: string, values: Record<string, unknown>): SQL {
  const parts: SQL[] = [];
  let from = 0;
  for (const match of text.matchAll(/'(?:[^']|'')*'|--[^\n]*|:([a-z_][a-z0-9_]*)/g)) {
    const [whole, name] = match;
    if (whole.startsWith("'")) continue;
    parts.push(sql.raw(text.slice(from, match.index)));
    if (name !== undefined) {
      if (!Object.hasOwn(values, name)) throw new Error(`No value for the statement's parameter :${name}`);
      parts.push(sql`${values[name]}`);
    }
    from = match.index + whole.length;
  }
  parts.push(sql.raw(text.slice(from)));
  return sql.join(parts);
}

/** The board statement the network board runs too; a null rule takes the game's own. */
export function boardStatement(game: string, rule: RankRule | null, limit: number): SQL {
  return withNamedValues(BOARD_SQL, { game_id: game, rule, limit });
}

// The list ranks in one pass over the game's scores: a score counts when it is
// its player's counting score and the player can be on the board; counting
// scores are then numbered in board order. (Joining the list to the board's
// ranking instead would look up each of thousands of rows in an unindexed result.)
export function gameScoresStatement(game: string, rule: RankRule, player?: string | null): SQL {
  const pick = rule === "best" ? sql.raw("s.amount desc, s.id") : sql.raw("s.id desc");
  // The player filter applies to the numbered rows, so the places stay the board's.
  const only = player ? sql` where u.player = ${player}` : sql``;
  return sql`select * from (select t.id, t.snowflake, t.player, t.game, t.unit, t.amount, t.created_at, t.updated_at, t.name, case when t.counts then row_number() over (partition by t.counts order by ${BOARD_ORDER}) end from (select ${LISTED_COLUMNS} as name, row_number() over (partition by s.player order by ${pick}) = 1 and ${eligible(game, "s")} as counts from scores s where s.game = ${game}) t) u${only} order by u.id desc`;
}

function playerSummaryStatement(player: string): SQL {
  return sql`select t.game, (select name from games where snowflake = t.game order by id limit 1) as game_name, t.count, t.best, s.amount, s.unit from (select game, count(*) as count, max(amount) as best, max(id) as latest from scores where player = ${player} group by game) t join scores s on s.id = t.latest order by game_name is null, game_name collate nocase, t.game`;
}

// Positional rows of the board and list statements; the score part is read like any stored score.
export function boardRow(row: unknown[]): any {
  const [id, snowflake, player, game, units, amount, created_at, updated_at, name, position] = row;
  const score = readRecord<Score>("scores", { id, snowflake, player, game, units, amount, created_at, updated_at });
  return { ...score, name: name ?? null, position: position ?? null };
}

/**
 * A game's board, ranked in SQL: each player's counting score under the rule
 * (null: the game's own, as stored), banned, unlisted and deleted players left
 * out, highest first (earlier score first on a tie), then cut to `limit` rows.
 * Rows carry the player's name.
 */
export async function getBoard(game: string, rule: RankRule | null, limit: number): Promise<BoardRow[]> {
  try {
    const rows = await query(db().all(boardStatement(game, rule, limit)));
    return (rows as unknown[][]).map(boardRow);
  } catch (failure) {
    console.error("Error in getBoard:", failure);
    throw failure;
  }
}

/**
 * Every score of the game (one player's, with `player`), newest first, each with
 * its player's name (null once the player is deleted) and its board position
 * under the rule (null when it does not count or cannot appear).
 */
export async function getGameScores(game: string, rule: RankRule, player?: string | null): Promise<ListedScore[]> {
  try {
    const rows = await query(db().all(gameScoresStatement(game, rule, player)));
    return (rows as unknown[][]).map(boardRow);
  } catch (failure) {
    console.error("Error in getGameScores:", failure);
    throw failure;
  }
}

/** Per game the player has scores in: count, best, latest (with its unit), and the game's name. */
export async function getPlayerSummary(player: string): Promise<PlayerGameSummary[]> {
  const rows = (await query(db().all(playerSummaryStatement(player)))) as unknown[][];
  return rows.map(([game, name, count, best, latest, units]) => ({
    game: String(game),
    name: name == null ? null : String(name),
    count: Number(count),
    best: Number(best),
    latest: Number(latest),
    units: String(units),
  }));
}

import { asc, eq, sql, type SQL } from "drizzle-orm";
import { create } from "zustand";
import { db, query } from "./gateway";
import { BAD_GAME, BAD_ID, BAD_PLAYER, BAD_UNITS, LIST_LIMIT } from "./records";
import { players, scores, type Score } from "./schema";
import { generateSnowflake } from "./snowflake";
import { idOf, storeOperation, type OperationState } from "./store";
import { readRecord, readRecords } from "./stored";

const read = (rows: unknown[]) => readRecords<Score>("scores", rows);

/** What a score is made from; the amount may be the text the operator typed. */
export interface NewScore {
  game?: string | null;
  player?: string | null;
  units?: string | null;
  amount?: number | string | null;
}

export type ScoreUpdate = NewScore & { id?: number | null; snowflake?: string | null };

/** Placeholders for what an entry left out; such rows never rank. */
function scoreFields(record: NewScore) {
  return {
    game: record.game || BAD_GAME,
    player: record.player || BAD_PLAYER,
    units: record.units || BAD_UNITS,
    amount: record.amount || 0,
  };
}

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

// The scores that count, one per player: the newest (ids only grow, so the
// highest id is the entry made last), or the highest with the earlier one
// first on a tie. Both read the game's scores through an index.
function countingScores(game: string, rule: RankRule): SQL {
  return rule === "best"
    ? sql`select id, player, amount from (select id, player, amount, row_number() over (partition by player order by amount desc, id) as n from scores where game = ${game}) where n = 1`
    : sql`select max(id) as id, player, amount from scores where game = ${game} group by player`;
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

export function boardStatement(game: string, rule: RankRule, limit: number): SQL {
  return sql`select s.id, s.snowflake, s.player, s.game, s.unit, s.amount, s.created_at, s.updated_at, p.name, b.position from ${scores} s join (select k.id as id, row_number() over (order by ${BOARD_ORDER}) as position from (${countingScores(game, rule)}) k where ${eligible(game, "k")}) b on s.id = b.id join ${players} p on p.id = (select min(id) from players where snowflake = s.player) order by b.position limit ${limit}`;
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

const bySnowflake = (snowflake: string) =>
  query(db().select().from(scores).where(eq(scores.snowflake, snowflake))).then(read);

export const ScoreService = {
  async addScore(record: NewScore): Promise<Score> {
    try {
      const snowflake = generateSnowflake().toString();
      await query(db().insert(scores).values({ snowflake, ...scoreFields(record) }));
      const score = (await bySnowflake(snowflake))[0];
      if (!score) throw new Error("Failed to create Score - no result returned");
      return score;
    } catch (failure) {
      console.error("Error in addScore:", failure);
      throw new Error("Failed to process Score");
    }
  },

  getScore(id: number): Promise<Score[]> {
    return query(db().select().from(scores).where(eq(scores.id, id))).then(read);
  },

  async getScores(limit: number): Promise<Score[]> {
    try {
      return read(await query(db().select().from(scores).orderBy(asc(scores.amount)).limit(limit)));
    } catch (failure) {
      console.error("Error in getscores:", failure);
      throw failure;
    }
  },

  /**
   * A game's board, ranked in SQL: each player's counting score under the rule,
   * banned, unlisted and deleted players left out, highest first (earlier score
   * first on a tie), then cut to `limit` rows. Rows carry the player's name.
   */
  async getBoard(game: string, rule: RankRule, limit: number): Promise<BoardRow[]> {
    try {
      const rows = await query(db().all(boardStatement(game, rule, limit)));
      return (rows as unknown[][]).map(boardRow);
    } catch (failure) {
      console.error("Error in getBoard:", failure);
      throw failure;
    }
  },

  /**
   * Every score of the game (one player's, with `player`), newest first, each with
   * its player's name (null once the player is deleted) and its board position
   * under the rule (null when it does not count or cannot appear).
   */
  async getGameScores(game: string, rule: RankRule, player?: string | null): Promise<ListedScore[]> {
    try {
      const rows = await query(db().all(gameScoresStatement(game, rule, player)));
      return (rows as unknown[][]).map(boardRow);
    } catch (failure) {
      console.error("Error in getGameScores:", failure);
      throw failure;
    }
  },

  /** Per game the player has scores in: count, best, latest (with its unit), and the game's name. */
  async getPlayerSummary(player: string): Promise<PlayerGameSummary[]> {
    const rows = (await query(db().all(playerSummaryStatement(player)))) as unknown[][];
    return rows.map(([game, name, count, best, latest, units]) => ({
      game: String(game),
      name: name == null ? null : String(name),
      count: Number(count),
      best: Number(best),
      latest: Number(latest),
      units: String(units),
    }));
  },

  /** How many scores name the player, whatever game. */
  async countPlayerScores(player: string): Promise<number> {
    const rows = (await query(db().all(sql`select count(*) from ${scores} where ${scores.player} = ${player}`))) as unknown[][];
    return Number(rows[0]?.[0] ?? 0);
  },

  async updateScore(record: ScoreUpdate): Promise<Score> {
    try {
      // Writing the placeholder over a stored score's snowflake would cut it
      // off from everything that refers to it: refuse before touching the row.
      const snowflake = record.snowflake ?? BAD_ID;
      if (snowflake === BAD_ID) throw new Error("Failed to update Score - the record has no snowflake");
      await query(
        db()
          .update(scores)
          .set({ snowflake, ...scoreFields(record) })
          .where(eq(scores.id, idOf(record))),
      );
      const score = (await bySnowflake(snowflake))[0];
      if (!score) throw new Error("Failed to update Score - no result returned");
      return score;
    } catch (failure) {
      console.error("Error in updateScore:", failure);
      throw new Error("Failed to process Score");
    }
  },

  deleteScore(record: { id?: number | null }): Promise<Score[]> {
    return query(db().delete(scores).where(eq(scores.id, idOf(record))).returning()).then(read);
  },

  /** Deletes the one score with that identity and returns it; fails when there is none. */
  async deleteScoreBySnowflake(snowflake: string): Promise<Score> {
    const rows = read(await query(db().delete(scores).where(eq(scores.snowflake, snowflake)).returning()));
    const score = rows[0];
    if (!score) throw new Error("Failed to delete Score - no such score");
    return score;
  },
};

/** A board as last fetched, with what it was fetched for. */
export interface Board {
  rule: RankRule;
  limit: number;
  rows: BoardRow[];
}

/** The score list on screen: one game's scores, perhaps one player's only. */
export interface GameScoreList {
  game: string;
  rule: RankRule;
  player: string | null;
  rows: ListedScore[];
}

/** What a score correction may change. */
export interface ScoreChange {
  amount?: number | string;
  player?: string;
}

export interface ScoreState extends OperationState {
  scores: Score[];
  /** Per game snowflake, its board as last fetched. */
  boards: Record<string, Board>;
  /** The score list last fetched, or null before the first. */
  gameScoreList: GameScoreList | null;
  /** One player's scores summed up per game, as last fetched. */
  playerSummary: { player: string; games: PlayerGameSummary[] } | null;
  fetchScores(): Promise<void>;
  fetchScore(id: number): Promise<void>;
  fetchBoard(game: string, rule: RankRule, limit: number): Promise<void>;
  fetchGameScores(game: string, rule: RankRule, player?: string | null): Promise<void>;
  fetchPlayerSummary(player: string): Promise<void>;
  /** How many scores name the player; the failure is passed on. */
  countPlayerScores(player: string): Promise<number>;
  /** Fetches again the boards and the score list of these games, as last asked for. */
  reloadShown(games: string[]): Promise<void>;
  createScore(record: NewScore): Promise<Score>;
  /** Changes a stored score's amount or player; returns it as stored. The failure is passed on. */
  changeScore(score: Score, change: ScoreChange): Promise<Score>;
  /** Takes back one score by its snowflake; the failure is passed on. */
  removeScore(snowflake: string): Promise<Score>;
}

// Only the answer to the newest request of a board or list is kept, so a slow
// answer for an old rule never overwrites a newer one.
const requests = new Map<string, number>();
function newRequest(key: string): () => boolean {
  const mine = (requests.get(key) ?? 0) + 1;
  requests.set(key, mine);
  return () => requests.get(key) === mine;
}

export const useScoreStore = create<ScoreState>()((set, get) => ({
  scores: [],
  boards: {},
  gameScoreList: null,
  playerSummary: null,
  loading: false,
  error: null,

  fetchScores: async () => {
    await storeOperation(set, { log: "Failed to fetch Scores:", fallback: "Failed to fetch Scores", reset: { scores: [] } }, async () => {
      set({ scores: await ScoreService.getScores(LIST_LIMIT), error: null });
    });
  },

  fetchScore: async (id) => {
    await storeOperation(set, { log: "Failed to fetch Score:", fallback: "Failed to fetch Score" }, async () => {
      set({ scores: await ScoreService.getScore(id), error: null });
    });
  },

  // A failure keeps the game's previous board, so a table goes on showing it.
  fetchBoard: async (game, rule, limit) => {
    const current = newRequest(`board:${game}`);
    await storeOperation(set, { log: "Failed to fetch board:", fallback: "Failed to fetch board" }, async () => {
      const rows = await ScoreService.getBoard(game, rule, limit);
      if (current()) set((state) => ({ boards: { ...state.boards, [game]: { rule, limit, rows } }, error: null }));
    });
  },

  fetchGameScores: async (game, rule, player = null) => {
    const current = newRequest("list");
    await storeOperation(set, { log: "Failed to fetch game scores:", fallback: "Failed to fetch game scores" }, async () => {
      const rows = await ScoreService.getGameScores(game, rule, player);
      if (current()) set({ gameScoreList: { game, rule, player, rows }, error: null });
    });
  },

  fetchPlayerSummary: async (player) => {
    const current = newRequest("player");
    await storeOperation(set, { log: "Failed to fetch player scores:", fallback: "Failed to fetch player scores" }, async () => {
      const games = await ScoreService.getPlayerSummary(player);
      if (current()) set({ playerSummary: { player, games }, error: null });
    });
  },

  countPlayerScores: (player) =>
    storeOperation(set, { log: "Failed to count scores:", fallback: "Failed to count scores", passOn: true }, () =>
      ScoreService.countPlayerScores(player),
    ),

  reloadShown: async (games) => {
    const { boards, gameScoreList, fetchBoard, fetchGameScores } = get();
    const loads: Promise<void>[] = [];
    for (const game of new Set(games)) {
      const board = Object.hasOwn(boards, game) ? boards[game] : undefined;
      if (board) loads.push(fetchBoard(game, board.rule, board.limit));
    }
    if (gameScoreList && games.includes(gameScoreList.game)) {
      loads.push(fetchGameScores(gameScoreList.game, gameScoreList.rule, gameScoreList.player));
    }
    await Promise.all(loads);
  },

  createScore: (record) =>
    storeOperation(set, { log: "Failed to create Score:", fallback: "Failed to create Score", passOn: true }, async () => {
      const score = await ScoreService.addScore(record);
      if (!score) throw new Error("Failed to create Score - no result returned");
      set((state) => ({ scores: [...state.scores, score], error: null }));
      return score;
    }),

  changeScore: async (score, change) => {
    const changed = await storeOperation(set, { log: "Failed to change Score:", fallback: "Failed to change Score", passOn: true }, async () => {
      const stored = await ScoreService.updateScore({ ...score, ...change });
      set((state) => ({ scores: state.scores.map((s) => (s.snowflake === stored.snowflake ? stored : s)), error: null }));
      return stored;
    });
    await get().reloadShown([changed.game, score.game]);
    return changed;
  },

  removeScore: async (snowflake) => {
    const score = await storeOperation(set, { log: "Failed to delete Score:", fallback: "Failed to delete Score", passOn: true }, async () => {
      const removed = await ScoreService.deleteScoreBySnowflake(snowflake);
      set((state) => ({ scores: state.scores.filter((s) => s.snowflake !== snowflake), error: null }));
      return removed;
    });
    await get().reloadShown([score.game]);
    return score;
  },
}));

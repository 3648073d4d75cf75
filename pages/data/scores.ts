import { asc, eq, sql } from "drizzle-orm";
import { create } from "zustand";
import { getBoard, getGameScores, getPlayerSummary, type BoardRow, type ListedScore, type PlayerGameSummary, type RankRule } from "./board";
import { db, query } from "./gateway";
import { BAD_GAME, BAD_ID, BAD_PLAYER, BAD_UNITS, LIST_LIMIT } from "./records";
import { scores, type Score } from "./schema";
import { generateSnowflake } from "./snowflake";
import { idOf, storeOperation, type OperationState } from "./store";
import { readRecords } from "./stored";

// Board types stay importable from here, next to the store that holds boards.
export type { BoardRow, ListedScore, PlayerGameSummary, RankRule };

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
      throw new Error("Failed to process Score", { cause: failure });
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

  getBoard,
  getGameScores,
  getPlayerSummary,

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
  /** null: the game's own rule, as stored. */
  rule: RankRule | null;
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
  fetchBoard(game: string, rule: RankRule | null, limit: number): Promise<void>;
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

// An answer is kept unless the answer to a later request of the same board or list is in
// already, so a slow answer for an old rule never overwrites a newer one, while an earlier
// request's answer that comes first is shown at once rather than waiting for the later one (a
// change event's reload usually answers before the store's own reload after a write).
const requests = new Map<string, { issued: number; shown: number }>();
function newRequest(key: string): () => boolean {
  const order = requests.get(key) ?? { issued: 0, shown: 0 };
  requests.set(key, order);
  const mine = ++order.issued;
  return () => {
    if (mine <= order.shown) return false;
    order.shown = mine;
    return true;
  };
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

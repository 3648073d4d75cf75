import { asc, eq, sql } from "drizzle-orm";
import { create } from "zustand";
import { db, query } from "./gateway";
import { BAD_GAME, BAD_ID, BAD_PLAYER, BAD_UNITS, LIST_LIMIT } from "./records";
import { scores, type Score } from "./schema";
import { generateSnowflake } from "./snowflake";
import { idOf, storeOperation, type OperationState } from "./store";
import { readRecords } from "./stored";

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
   * Each player's latest score in the game: ids only grow, so the highest id of a
   * player's rows is the entry made last, whatever its amount.
   */
  async getUniqueScoresByGame(game: string, limit: number): Promise<Score[]> {
    try {
      return read(await query(
        db()
          .select()
          .from(scores)
          .where(
            sql`${scores.id} in (select max(id) from ${scores} where ${scores.game} = ${game} group by ${scores.player})`,
          )
          .orderBy(sql`${scores.player} COLLATE NOCASE asc`, asc(scores.amount))
          .limit(limit),
      ));
    } catch (failure) {
      console.error("Error in getUniqueScoresByGame:", failure);
      throw failure;
    }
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

export interface ScoreState extends OperationState {
  scores: Score[];
  /** Per game snowflake, the latest score of each player as last fetched. */
  gameScores: Record<string, Score[]>;
  fetchScores(): Promise<void>;
  fetchScore(id: number): Promise<void>;
  fetchUniqueScoresByGame(game: string): Promise<void>;
  createScore(record: NewScore): Promise<Score>;
  /** Takes back one score by its snowflake; the failure is passed on. */
  removeScore(snowflake: string): Promise<Score>;
}

export const useScoreStore = create<ScoreState>()((set) => ({
  scores: [],
  gameScores: {},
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

  // A failure keeps the game's previous list, so a table goes on showing it.
  fetchUniqueScoresByGame: async (game) => {
    await storeOperation(
      set,
      { log: "Failed to fetch Unique Scores by Game:", fallback: "Failed to fetch Unique Scores by Game" },
      async () => {
        const rows = await ScoreService.getUniqueScoresByGame(game, LIST_LIMIT);
        set((state) => ({ gameScores: { ...state.gameScores, [game]: rows }, error: null }));
      },
    );
  },

  createScore: (record) =>
    storeOperation(set, { log: "Failed to create Score:", fallback: "Failed to create Score", passOn: true }, async () => {
      const score = await ScoreService.addScore(record);
      if (!score) throw new Error("Failed to create Score - no result returned");
      set((state) => ({ scores: [...state.scores, score], error: null }));
      return score;
    }),

  removeScore: (snowflake) =>
    storeOperation(set, { log: "Failed to delete Score:", fallback: "Failed to delete Score", passOn: true }, async () => {
      const score = await ScoreService.deleteScoreBySnowflake(snowflake);
      set((state) => ({ scores: state.scores.filter((s) => s.snowflake !== snowflake), error: null }));
      return score;
    }),
}));

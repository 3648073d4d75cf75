import { eq } from "drizzle-orm";
import { create } from "zustand";
import { db, query } from "./gateway";
import { scores, type Score } from "./schema";
import { useScoreStore } from "./scores";

/** One change to the scores this session made, as it can be taken back. */
export type ScoreStep =
  | { kind: "add"; score: Score; label: string }
  | { kind: "change"; before: Score; after: Score; label: string }
  | { kind: "delete"; score: Score; label: string };

/** How many steps are kept; older ones drop off. */
export const HISTORY_LIMIT = 50;
export const NOTHING_TO_UNDO = "Nothing to undo";
export const UNDO_RUNNING = "An undo is still running";

export interface ScoreHistoryState {
  /** Oldest first; the last one is what Undo takes back. */
  steps: ScoreStep[];
  /** Whether an undo is being stored. */
  undoing: boolean;
  /** Called after a store operation on a score has succeeded. */
  record(step: ScoreStep): void;
  /** Takes back the newest step; null when that worked, else what went wrong (and nothing changed). */
  undo(): Promise<string | null>;
}

const gameOf = (step: ScoreStep) => (step.kind === "change" ? [step.before.game, step.after.game] : [step.score.game]);

// Each taking-back is one statement that finds exactly the row it expects or
// changes nothing, so a failed undo leaves the scores as they were.
// The reason when the row is not as the step left it; null when it was taken back.
async function takeBack(step: ScoreStep): Promise<string | null> {
  switch (step.kind) {
    case "add": {
      const rows = (await query(db().delete(scores).where(eq(scores.snowflake, step.score.snowflake)).returning())) as Score[];
      return rows.length > 0 ? null : "the score is no longer stored";
    }
    case "change": {
      const { snowflake, player, game, units, amount, created_at, updated_at } = step.before;
      const rows = (await query(
        db().update(scores).set({ player, game, units, amount, created_at, updated_at }).where(eq(scores.snowflake, snowflake)).returning(),
      )) as Score[];
      return rows.length > 0 ? null : "the score is no longer stored";
    }
    case "delete": {
      // Back with its own identity and times, so it ranks as it did before (latest by id).
      const { id, snowflake, player, game, units, amount, created_at, updated_at } = step.score;
      const present = (await query(db().select({ id: scores.id }).from(scores).where(eq(scores.snowflake, snowflake)))) as unknown[];
      if (present.length > 0) return "the score is stored already";
      await query(db().insert(scores).values({ id, snowflake, player, game, units, amount, created_at, updated_at }));
      return null;
    }
  }
}

/** The session's score history: adds, changes and deletes, taken back newest first. */
export const useScoreHistory = create<ScoreHistoryState>()((set, get) => ({
  steps: [],
  undoing: false,

  record: (step) => set((state) => ({ steps: [...state.steps, step].slice(-HISTORY_LIMIT) })),

  undo: async () => {
    const { steps, undoing } = get();
    if (undoing) return UNDO_RUNNING;
    const step = steps.at(-1);
    if (!step) return NOTHING_TO_UNDO;
    set({ undoing: true });
    try {
      let problem: string | null;
      try {
        problem = await takeBack(step);
      } catch (failure) {
        console.error("Failed to undo score:", failure);
        problem = "the store failed";
      }
      if (problem) return `Could not undo ${step.label}: ${problem}`;
      set((state) => ({ steps: state.steps.filter((s) => s !== step) }));
      void useScoreStore.getState().reloadShown(gameOf(step));
      return null;
    } finally {
      set({ undoing: false });
    }
  },
}));

import { eq } from "drizzle-orm";
import { create } from "zustand";
import { db, query } from "./gateway";
import { scores, type Score } from "./schema";
import { useScoreList } from "./scoreList";
import { useScoreStore } from "./scores";

/**
 * One change to the scores this session made, as it can be taken back and made again. Names
 * are the players' names when the step was made (null for a deleted player).
 */
export type ScoreStep =
  | { kind: "add"; score: Score; name: string | null }
  | { kind: "change"; before: Score; after: Score; beforeName: string | null; afterName: string | null }
  | { kind: "delete"; score: Score; name: string | null };

/** How many steps are kept; older ones drop off. */
export const HISTORY_LIMIT = 50;
export const NOTHING_TO_UNDO = "Nothing to undo";
export const NOTHING_TO_REDO = "Nothing to redo";
export const STEP_RUNNING = "An undo or redo is still running";

// Steps are named in the words of the rest of the screen: English digit grouping.
const grouping = new Intl.NumberFormat("en", { maximumFractionDigits: 20 });
const amountText = (amount: number | string) => (typeof amount === "number" || /^\d+(\.\d+)?$/.test(amount) ? grouping.format(Number(amount)) : amount);
const forName = (name: string | null) => `for ${name ?? "a deleted player"}`;

/**
 * What a step did, as its Undo and Redo buttons say it: "add 1,200 for Ada",
 * "change 89,000,000 → 1,234 for Ève Lâm", "delete 1,234 for Ève Lâm".
 */
export function stepLabel(step: ScoreStep): string {
  switch (step.kind) {
    case "add":
      return `add ${amountText(step.score.amount)} ${forName(step.name)}`;
    case "delete":
      return `delete ${amountText(step.score.amount)} ${forName(step.name)}`;
    case "change": {
      const from = amountText(step.before.amount);
      const to = amountText(step.after.amount);
      if (step.before.player === step.after.player) return `change ${from} → ${to} ${forName(step.afterName)}`;
      return `change ${from} ${forName(step.beforeName)} → ${to} ${forName(step.afterName)}`;
    }
  }
}

export interface ScoreHistoryState {
  /** Oldest first; the last one is what Undo takes back. */
  steps: ScoreStep[];
  /** Steps taken back this session, oldest undo first; the last one is what Redo makes again. */
  undone: ScoreStep[];
  /** Whether an undo or redo is being stored. */
  busy: boolean;
  /** Called after a store operation on a score has succeeded; a new step ends what can be redone. */
  record(step: ScoreStep): void;
  /** Takes back the newest step; null when that worked, else what went wrong (and nothing changed). */
  undo(): Promise<string | null>;
  /** Makes again the step taken back last; null when that worked, else what went wrong (and nothing changed). */
  redo(): Promise<string | null>;
}

const gameOf = (step: ScoreStep) => (step.kind === "change" ? [step.before.game, step.after.game] : [step.score.game]);

const GONE = "the score is no longer stored";

// Each statement finds exactly the row it expects or changes nothing, so a failed
// undo or redo leaves the scores as they were. Each returns the reason when the row
// is not as expected, null when it was done.
async function remove(score: Score): Promise<string | null> {
  const rows = (await query(db().delete(scores).where(eq(scores.snowflake, score.snowflake)).returning())) as Score[];
  return rows.length > 0 ? null : GONE;
}

// Back with its own identity and times, so it ranks as it did before (latest by id).
async function restore(score: Score): Promise<string | null> {
  const { id, snowflake, player, game, units, amount, created_at, updated_at } = score;
  const present = (await query(db().select({ id: scores.id }).from(scores).where(eq(scores.snowflake, snowflake)))) as unknown[];
  if (present.length > 0) return "the score is stored already";
  await query(db().insert(scores).values({ id, snowflake, player, game, units, amount, created_at, updated_at }));
  return null;
}

async function put(score: Score): Promise<string | null> {
  const { snowflake, player, game, units, amount, created_at, updated_at } = score;
  const rows = (await query(
    db().update(scores).set({ player, game, units, amount, created_at, updated_at }).where(eq(scores.snowflake, snowflake)).returning(),
  )) as Score[];
  return rows.length > 0 ? null : GONE;
}

function takeBack(step: ScoreStep): Promise<string | null> {
  return step.kind === "add" ? remove(step.score) : step.kind === "delete" ? restore(step.score) : put(step.before);
}

function makeAgain(step: ScoreStep): Promise<string | null> {
  return step.kind === "add" ? restore(step.score) : step.kind === "delete" ? remove(step.score) : put(step.after);
}

/** The session's score history: adds, changes and deletes, taken back newest first and made again. */
export const useScoreHistory = create<ScoreHistoryState>()((set, get) => {
  // One step at a time, whichever way: a second press while one is stored does nothing.
  const run = async (way: "undo" | "redo"): Promise<string | null> => {
    const { steps, undone, busy } = get();
    if (busy) return STEP_RUNNING;
    const step = (way === "undo" ? steps : undone).at(-1);
    if (!step) return way === "undo" ? NOTHING_TO_UNDO : NOTHING_TO_REDO;
    set({ busy: true });
    try {
      let problem: string | null;
      try {
        problem = await (way === "undo" ? takeBack(step) : makeAgain(step));
      } catch (failure) {
        console.error(`Failed to ${way} score:`, failure);
        problem = "the store failed";
      }
      if (problem) return `Could not ${way} ${stepLabel(step)}: ${problem}`;
      set((state) =>
        way === "undo"
          ? { steps: state.steps.filter((s) => s !== step), undone: [...state.undone, step] }
          : { undone: state.undone.filter((s) => s !== step), steps: [...state.steps, step] },
      );
      void useScoreStore.getState().reloadShown(gameOf(step));
      void useScoreList.getState().reload(gameOf(step));
      return null;
    } finally {
      set({ busy: false });
    }
  };

  return {
    steps: [],
    undone: [],
    busy: false,
    record: (step) => set((state) => ({ steps: [...state.steps, step].slice(-HISTORY_LIMIT), undone: [] })),
    undo: () => run("undo"),
    redo: () => run("redo"),
  };
});

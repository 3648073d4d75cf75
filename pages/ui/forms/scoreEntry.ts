import { gameUnit } from "../../data/games";
import type { Score } from "../../data/schema";
import { useScoreStore } from "../../data/scores";
import { failureCause } from "../../data/store";
import { checkForm, normalizeAmount, scoreSchema } from "../../data/validation";

/** What the score entry holds between two adds. */
export interface ScoreEntryState {
  units: string;
  /** As typed; digit grouping is taken out before it is checked and stored. */
  amount: string;
  /** Snowflake of the chosen player, empty when none. */
  player: string;
  game: string;
}

/** `cause`: why the database refused, in words, when it said (see `failureCause`). */
export type AddResult = { ok: true; score: Score } | { ok: false; message: string; cause?: string };

export const CREATE_FAILED = "Failed to create score";

/** A fresh entry for the game, in the game's first unit. */
export function newEntry(game: { snowflake?: string | null; data?: unknown } | null | undefined): ScoreEntryState {
  return { units: gameUnit(game), amount: "", player: "", game: game?.snowflake ?? "" };
}

/** The first failing rule's text (unit, amount, player, game), or null when the entry can be stored. */
export function checkEntry(entry: ScoreEntryState): string | null {
  const checked = checkForm(scoreSchema, { ...entry, amount: normalizeAmount(entry.amount) });
  return checked.success ? null : checked.issues[0]!.message;
}

/**
 * Checks the entry (unit, amount, player, game: the first failing rule's text
 * is the message) and stores it with its grouping taken out. On success the game's boards are reloaded, so
 * the new score shows at once rather than at the next refresh.
 */
export async function addScore(entry: ScoreEntryState): Promise<AddResult> {
  const amount = normalizeAmount(entry.amount);
  const checked = checkForm(scoreSchema, { ...entry, amount });
  if (!checked.success) {
    console.error("Error in createNewScore:", checked.issues);
    return { ok: false, message: checked.issues[0]!.message };
  }
  const store = useScoreStore.getState();
  try {
    const score = await store.createScore({ ...entry, amount });
    const failure = useScoreStore.getState().error;
    if (failure || !score) throw new Error(failure ?? "Failed to create Score - no result returned");
    void useScoreStore.getState().reloadShown([entry.game]);
    return { ok: true, score };
  } catch (failure) {
    console.error("Error in createNewScore:", failure);
    const cause = failureCause(failure);
    return cause ? { ok: false, message: CREATE_FAILED, cause } : { ok: false, message: CREATE_FAILED };
  }
}

import { create } from "zustand";
import { invoke } from "../shell";
import type { Subscribe } from "./changes";

// What every page does about backups at start; the rest (backups.ts) loads with the Data screen.

/** Event every window hears once a restore replaced the database. */
export const RESTORED_EVENT = "data:restored";

/** Why today's copy into the backups folder could not be made; null when it was (or was not due). */
export const useDailyBackupFailure = create<{ failed: string | null }>(() => ({ failed: null }));

/** The failure in one line, as the controller and the Data screen say it. */
export const dailyFailureLine = (failed: string) => `No copy was kept today: ${failed.replace(/^the daily backup failed: /, "")}`;

/** The copy of the day into the backups folder, unless one exists or they are turned off. */
export async function dailyBackup(): Promise<unknown> {
  const answer = await invoke<{ failed?: unknown } | null>("plugin:data|daily_backup", {});
  const failed = typeof answer?.failed === "string" ? answer.failed : null;
  useDailyBackupFailure.setState({ failed });
  if (failed) console.error(failed);
  return answer;
}

const RESTORED_KEY = "scorinda.restored";

/** Reloads the page once the database it shows was replaced, keeping what the host said for after. */
export function followRestores(subscribe: Subscribe, reload: () => void = () => location.reload()): () => void {
  return subscribe(RESTORED_EVENT, (payload) => {
    try {
      sessionStorage.setItem(RESTORED_KEY, JSON.stringify(payload));
    } catch {
      // Only the message after the reload is lost.
    }
    reload();
  });
}

const counted = (n: number, one: string) => `${n.toLocaleString("en")} ${one}${n === 1 ? "" : "s"}`;

/** What the host said of a restore, in words; null when it says nothing of one. */
export function restoredLine(told: unknown): string | null {
  if (typeof told !== "object" || told === null) return null;
  const { path, kept, games, players, scores } = told as Record<string, unknown>;
  if (typeof path !== "string" || typeof games !== "number" || typeof players !== "number" || typeof scores !== "number") {
    return null;
  }
  const restored = `Restored ${path}: ${counted(games, "game")}, ${counted(players, "player")}, ${counted(scores, "score")}.`;
  return typeof kept === "string" && kept ? `${restored} The database as it was is kept in ${kept}` : restored;
}

/** What the host said of the restore that reloaded this page, once; null when there was none. */
export function takeRestored(): unknown {
  try {
    const kept = sessionStorage.getItem(RESTORED_KEY);
    sessionStorage.removeItem(RESTORED_KEY);
    return kept === null ? null : JSON.parse(kept);
  } catch {
    return null;
  }
}

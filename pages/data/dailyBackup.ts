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

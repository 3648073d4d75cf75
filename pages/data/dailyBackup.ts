import { invoke } from "../shell";
import type { Subscribe } from "./changes";

// What every page does about backups at start; the rest (backups.ts) loads with the Data screen.

/** Event every window hears once a restore replaced the database. */
export const RESTORED_EVENT = "data:restored";

/** The copy of the day into the backups folder, unless one exists or they are turned off. */
export function dailyBackup(): Promise<unknown> {
  return invoke("plugin:data|daily_backup", {});
}

/** Reloads the page once the database it shows was replaced. */
export function followRestores(subscribe: Subscribe, reload: () => void = () => location.reload()): () => void {
  return subscribe(RESTORED_EVENT, () => reload());
}

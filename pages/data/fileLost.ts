import { create } from "zustand";
import type { Subscribe } from "./changes";
import { DATABASE_URL } from "./gateway";

/** The event the host sends once when the database file was deleted, moved or replaced under it. */
export const FILE_LOST_EVENT = "sql:file_lost";

/**
 * The host's text for the operator once the program's database file is no longer the one it
 * opened (every later command is refused with it); null until then.
 */
export const useDatabaseFileLost = create<{ message: string | null }>(() => ({ message: null }));

/** Keeps `useDatabaseFileLost` told of the host's event until the returned function runs. */
export function followFileLost(subscribe: Subscribe): () => void {
  return subscribe(FILE_LOST_EVENT, (payload) => {
    if (typeof payload !== "object" || payload === null) return;
    const { db, message } = payload as { db?: unknown; message?: unknown };
    if (db !== DATABASE_URL || typeof message !== "string") return;
    useDatabaseFileLost.setState({ message });
  });
}

import { Database } from "./bridge";

/** The one database every page opens; the bridge places it in the user's config dir. */
export const DATABASE_URL = "sqlite:scorin.db";

let early: Promise<Database> | null = null;

/** Asks the bridge to load the page's database, saying so on the console first. */
export function loadDatabase(): Promise<Database> {
  console.log("Attempting to load database:", DATABASE_URL);
  return Database.load(DATABASE_URL);
}

/**
 * Starts the load from a page's first script, before the rest of its code has been
 * fetched and parsed: the host opens and migrates the file meanwhile. The next
 * startDatabase takes this load (and its failure) instead of starting another.
 */
export function loadDatabaseEarly(): void {
  early = loadDatabase();
  // Handled by whoever takes it; not an unhandled failure in the meantime.
  early.catch(() => {});
}

/** The early load, once; null when none was started or it has been taken. */
export function takeEarlyLoad(): Promise<Database> | null {
  const taken = early;
  early = null;
  return taken;
}

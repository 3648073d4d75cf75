import { Database, type BridgeRow } from "./bridge";

/** The one database every page opens; the bridge places it in the user's config dir. */
export const DATABASE_URL = "sqlite:scorin.db";

/** Games drawn from the first rows while the rest of a long list loads: more than a screenful. */
export const FIRST_PAGE = 50;

/** A select sent before the page's code has loaded: its statement and values. */
export interface EarlySelect {
  sql: string;
  params: readonly unknown[];
}

/**
 * The selects the controller's first screen sends (the games list's first screenful and its
 * length, and the rosters its cards name), as the builder writes them (a test holds them to the
 * stores' own statements).
 */
export const FIRST_SCREEN_SELECTS: readonly EarlySelect[] = [
  {
    sql: 'select "id", "snowflake", "name", "description", "data", "roster", "created_at", "updated_at" from "games" order by "games"."name" asc limit ?',
    params: [FIRST_PAGE],
  },
  { sql: 'select count(*) from "games"', params: [] },
  {
    sql: 'select "id", "snowflake", "name", "description", "allow", "deny", "opt_in", "opt_out", "created_at", "updated_at" from "rosters" order by "rosters"."name" asc',
    params: [],
  },
];

const selectKey = (sql: string, params: readonly unknown[]) => `${JSON.stringify(params)} ${sql}`;

let early: Promise<Database> | null = null;
const earlySelects = new Map<string, Promise<BridgeRow[]>>();

/** Asks the bridge to load the page's database, saying so on the console first. */
export function loadDatabase(): Promise<Database> {
  console.log("Attempting to load database:", DATABASE_URL);
  return Database.load(DATABASE_URL);
}

/**
 * Starts the load from a page's first script, before the rest of its code has been
 * fetched and parsed: the host opens and migrates the file meanwhile, then runs `selects`.
 * The next startDatabase takes this load (and its failure) instead of starting another; the
 * gateway takes each select's rows when the page sends that statement with those values.
 */
export function loadDatabaseEarly(selects: readonly EarlySelect[] = []): void {
  early = loadDatabase();
  // Handled by whoever takes them; not unhandled failures in the meantime.
  early.catch(() => {});
  for (const { sql, params } of selects) {
    const rows = early.then((database) => database.select(sql, [...params]));
    rows.catch(() => {});
    earlySelects.set(selectKey(sql, params), rows);
  }
}

/** The early load, once; null when none was started or it has been taken. */
export function takeEarlyLoad(): Promise<Database> | null {
  const taken = early;
  early = null;
  return taken;
}

/** The rows of an early select of this statement with these values, once; null when there is none. */
export function takeEarlySelect(sql: string, params: readonly unknown[]): Promise<BridgeRow[]> | null {
  const key = selectKey(sql, params);
  const rows = earlySelects.get(key);
  earlySelects.delete(key);
  return rows ?? null;
}

/** Early selects not yet taken are dropped: a write would make them stale. */
export function dropEarlySelects(): void {
  earlySelects.clear();
}

import { DrizzleQueryError } from "drizzle-orm";
import { drizzle, type SqliteRemoteDatabase } from "drizzle-orm/sqlite-proxy";
import { Database } from "./bridge";
import { dropEarlySelects, loadDatabase, takeEarlyLoad, takeEarlySelect } from "./opening";
import { schema } from "./schema";

export { DATABASE_URL } from "./opening";

export type QueryMethod = "run" | "all" | "get" | "values";
export type Builder = SqliteRemoteDatabase<typeof schema>;

export function isSelectStatement(sql: string): boolean {
  return /^\s*SELECT\b/i.test(sql);
}

// An UPDATE or DELETE ending in "returning" plus a list of quoted columns, the
// only form the builder writes. Such statements produce rows just like a SELECT.
const QUOTED_OR_STAR = String.raw`(?:"(?:[^"]|"")*"|\*)`;
const TRAILING_RETURNING = new RegExp(
  String.raw`\sreturning\s+${QUOTED_OR_STAR}(?:\s*,\s*${QUOTED_OR_STAR})*\s*;?\s*$`,
  "i",
);

export function hasReturningClause(sql: string): boolean {
  return TRAILING_RETURNING.test(sql);
}

/**
 * Whether the statement's rows are wanted: SELECTs, and statements that end in a
 * RETURNING clause so that their rows are read back and decoded instead of being
 * dropped by the execute path. Everything else is executed.
 */
export function readsRows(sql: string): boolean {
  return isSelectStatement(sql) || hasReturningClause(sql);
}

/** code and message of a failure, left out when the failure carries none (the bridge sends bare text). */
export function failureFields(failure: unknown): { code?: unknown; message?: unknown } {
  const fields: { code?: unknown; message?: unknown } = {};
  if (typeof failure === "object" && failure !== null) {
    if ("code" in failure) fields.code = failure.code;
    if ("message" in failure) fields.message = failure.message;
  }
  return fields;
}

/** Sends the builder's statements to the bridge and shapes rows as positional lists. */
export function makeQueryGateway(database: Database) {
  return async function queryGateway(
    sql: string,
    params: unknown[],
    method: QueryMethod,
  ): Promise<{ rows: any[] }> {
    let objects: Record<string, unknown>[];
    try {
      if (!isSelectStatement(sql)) dropEarlySelects();
      if (!readsRows(sql)) {
        const result = await database.execute(sql, params);
        return { rows: result && result.lastInsertId ? [{ id: result.lastInsertId }] : [] };
      }
      objects = await (takeEarlySelect(sql, params) ?? database.select(sql, params));
    } catch (failure) {
      console.error("SQL Error:", { ...failureFields(failure), query: sql, params, fullError: failure });
      throw failure;
    }
    const rows = objects.map((row) => Object.values(row));
    const result = method === "all" ? rows : rows[0];
    console.log("Final results:", result);
    return { rows: result as any[] };
  };
}

let builder: Builder | null = null;

/**
 * Loads the page's database before anything draws, or takes the load the page's
 * first script started. A failure is logged and passed on: the page then shows nothing.
 */
export async function startDatabase(): Promise<Builder> {
  let database: Database;
  try {
    database = await (takeEarlyLoad() ?? loadDatabase());
  } catch (failure) {
    console.error("Error loading SQLite database:", { ...failureFields(failure), fullError: failure });
    throw failure;
  }
  builder = drizzle(makeQueryGateway(database), { schema, logger: true });
  return builder;
}

/**
 * Awaits one builder statement. The builder wraps whatever the gateway raised in an
 * error of its own; the services and stores need the bridge's failure itself (a
 * plain text) to tell it from their own errors, so it is unwrapped here.
 */
export async function query<T>(statement: PromiseLike<T>): Promise<T> {
  try {
    return await statement;
  } catch (failure) {
    throw failure instanceof DrizzleQueryError ? failure.cause : failure;
  }
}

/** The SQL builder every service uses; exists once the database has loaded. */
export function db(): Builder {
  if (!builder) throw new Error("The database has not been loaded");
  return builder;
}

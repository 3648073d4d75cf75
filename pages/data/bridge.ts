import { invoke } from "../shell";

/** One row of a select reply: members in the order of the statement's result columns. */
export type BridgeRow = Record<string, unknown>;

export interface ExecuteResult {
  rowsAffected: number;
  lastInsertId: number;
}

/**
 * Page-side handle on a database the SQL bridge has loaded. Failures are the
 * bridge's plain refusal texts, passed on unchanged.
 */
export class Database {
  private constructor(readonly path: string) {}

  /** Asks the bridge to open (and migrate) the database; the reply is the handle's text. */
  static async load(db: string): Promise<Database> {
    const path = await invoke<string>("plugin:sql|load", { db });
    return new Database(path);
  }

  /** A handle for a text without asking the bridge anything. */
  static get(db: string): Database {
    return new Database(db);
  }

  async execute(query: string, values: unknown[] = []): Promise<ExecuteResult> {
    const [rowsAffected, lastInsertId] = await invoke<[number, number]>("plugin:sql|execute", {
      db: this.path,
      query,
      values,
    });
    return { lastInsertId, rowsAffected };
  }

  select<T extends BridgeRow = BridgeRow>(query: string, values: unknown[] = []): Promise<T[]> {
    return invoke<T[]>("plugin:sql|select", { db: this.path, query, values });
  }

  /** Closes the named database, or every loaded one when none is named. */
  close(db?: string): Promise<boolean> {
    return invoke<boolean>("plugin:sql|close", db === undefined ? {} : { db });
  }
}

import { afterEach, describe, expect, it, vi } from "vitest";
import { usePage } from "../test/page";
import { recordPage } from "../test/record";
import { Database } from "./bridge";

afterEach(() => {
  vi.restoreAllMocks();
});

describe("page-side bridge client", () => {
  usePage();

  it("loads, executes and selects on the loaded text", async () => {
    const database = await Database.load("sqlite:scorin.db");
    expect(database.path).toBe("sqlite:scorin.db");
    const inserted = await database.execute("insert into players (snowflake, name) values (?, ?)", ["1", "Ann"]);
    expect(inserted).toEqual({ rowsAffected: 1, lastInsertId: expect.any(Number) });
    const rows = await database.select("select name, snowflake from players where id = ?", [inserted.lastInsertId]);
    expect(rows).toEqual([{ name: "Ann", snowflake: "1" }]);
    expect(await database.execute("delete from players")).toEqual({ rowsAffected: 1, lastInsertId: expect.any(Number) });
  });

  it("makes a handle with get without asking the bridge", async () => {
    const record = recordPage();
    const other = Database.get("sqlite:other.db");
    expect(record.sent()).toEqual([]);
    await expect(other.select("select 1")).rejects.toBe("database sqlite:other.db not loaded");
    expect(record.timeline[0]).toEqual(["send", "plugin:sql|select", { db: "sqlite:other.db", query: "select 1", values: [] }]);
  });

  it("refuses a text that is no SQLite url", async () => {
    await expect(Database.load("mysql:scorin.db")).rejects.toBe("invalid connection url: mysql:scorin.db");
  });

  it("closes the named database or all of them", async () => {
    const database = Database.get("sqlite:scorin.db");
    await expect(database.close("sqlite:nope.db")).rejects.toBe("database sqlite:nope.db not loaded");
    expect(await database.close()).toBe(true);
    await expect(database.select("select 1")).rejects.toBe("attempted to acquire a connection on a closed pool");
    await Database.load("sqlite:scorin.db");
    expect(await database.select("select 1 as one")).toEqual([{ one: 1 }]);
  });
});

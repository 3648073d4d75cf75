import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { eq } from "drizzle-orm";
import { afterEach, describe, expect, it, vi } from "vitest";
import { BridgeHost } from "../test/bridgeHost";
import { installShell, usePage } from "../test/page";
import { recordPage } from "../test/record";
import { Database } from "./bridge";
import { DATABASE_URL, db, hasReturningClause, isSelectStatement, makeQueryGateway, readsRows, startDatabase } from "./gateway";
import { GameService, useGameStore } from "./games";
import { FIRST_PAGE, FIRST_SCREEN_SELECTS, loadDatabaseEarly, takeEarlyLoad, takeEarlySelect } from "./opening";
import { RosterService } from "./rosters";
import { games } from "./schema";

afterEach(() => {
  vi.restoreAllMocks();
});

describe("statement kinds", () => {
  it.each([
    ["select 1", true],
    ["SELECT 1", true],
    ["  \n\tSeLeCt * from games", true],
    ["select\n1", true],
    ["selected", false],
    ["selectx from y", false],
    ["with t as (select 1) select * from t", false],
    ["insert into games select * from games", false],
    ["-- note\nselect 1", false],
    ["", false],
  ])("isSelectStatement(%j) is %s", (sql, expected) => {
    expect(isSelectStatement(sql)).toBe(expected);
  });

  it.each([
    ['delete from "games" where "games"."id" = ? returning "id", "snowflake", "name"', true],
    ['update "players" set "name" = ? where "players"."id" = ? returning "id", "data"', true],
    ["delete from games where id = 1 returning *", true],
    ['delete from games RETURNING "id" ;', true],
    ['update "games" set "name" = ? where "games"."id" = ?', false],
    ['insert into "games" ("name") values (?)', false],
    // a returning word inside a quoted name is not a clause
    ['update "returning" set "a" = ?', false],
    ['select "returning" from t', false],
  ])("hasReturningClause(%j) is %s", (sql, expected) => {
    expect(hasReturningClause(sql)).toBe(expected);
  });

  it("reads rows for SELECTs and RETURNING statements only", () => {
    expect(readsRows("select 1")).toBe(true);
    expect(readsRows('delete from "scores" where "scores"."id" = ? returning "id"')).toBe(true);
    expect(readsRows("insert into scores default values")).toBe(false);
  });
});

describe("start-up", () => {
  let host: BridgeHost | undefined;
  let scratch: string | undefined;
  afterEach(async () => {
    await host?.stop();
    host = undefined;
    if (scratch) rmSync(scratch, { recursive: true, force: true });
    scratch = undefined;
  });

  it("loads the database, which the bridge creates in the config directory", async () => {
    host = BridgeHost.start();
    installShell(host);
    const page = recordPage();
    await startDatabase();
    expect(page.timeline).toEqual([
      ["log", "Attempting to load database:", "sqlite:scorin.db"],
      ["send", "plugin:sql|load", { db: "sqlite:scorin.db" }],
    ]);
    expect(existsSync(join(host.home, "config", "scorda", "scorin.db"))).toBe(true);
  });

  it("logs a failed load once and passes the bridge's text on", async () => {
    scratch = mkdtempSync(join(tmpdir(), "scorinda-pages-"));
    const notADirectory = join(scratch, "a-file");
    writeFileSync(notADirectory, "");
    host = BridgeHost.start({ XDG_CONFIG_HOME: notADirectory });
    installShell(host);
    const page = recordPage();
    await expect(startDatabase()).rejects.toBe("Couldn't create app config dir");
    expect(page.logs("error")).toEqual([
      ["Error loading SQLite database:", { fullError: "Couldn't create app config dir" }],
    ]);
  });
});

describe("the controller's early load", () => {
  let host: BridgeHost | undefined;
  afterEach(async () => {
    // Nothing left for the next test.
    takeEarlyLoad();
    for (const { sql, params } of FIRST_SCREEN_SELECTS) takeEarlySelect(sql, params);
    await host?.stop();
    host = undefined;
  });
  const start = async () => {
    host = BridgeHost.start();
    installShell(host);
    await startDatabase();
    await host.sql("insert into games (snowflake, name, data) values ('7', 'Ève Dubois Cup', '{\"units\":[\"laps\"]}')");
    const page = recordPage();
    loadDatabaseEarly(FIRST_SCREEN_SELECTS);
    await startDatabase();
    return page;
  };

  it("sends the statements the games and rosters lists send", async () => {
    host = BridgeHost.start();
    installShell(host);
    await startDatabase();
    const statement = (built: { toSQL(): { sql: string; params: unknown[] } }) => {
      const { sql, params } = built.toSQL();
      return { sql, params };
    };
    expect(FIRST_SCREEN_SELECTS).toEqual([
      statement(GameService.inOrder().limit(FIRST_PAGE)),
      statement(GameService.counted()),
      statement(RosterService.inOrder()),
    ]);
  });

  it("loads once, and the games list takes the rows selected early instead of asking again", async () => {
    const page = await start();
    await useGameStore.getState().fetchGames();
    expect(useGameStore.getState().games.map((g) => [g.name, g.data])).toEqual([["Ève Dubois Cup", { units: ["laps"] }]]);
    // The first screenful and the list's length, which hold every game here, and the rosters.
    expect(page.sent()).toEqual(["plugin:sql|load", "plugin:sql|select", "plugin:sql|select", "plugin:sql|select"]);
    expect(page.logs("log", "Attempting to load database:")).toHaveLength(1);
    // Taken once: the next load of the list asks the bridge.
    await useGameStore.getState().fetchGames();
    expect(page.sent()).toHaveLength(5);
  });

  it("a long list shows its first screenful with the whole list's length, then every game", async () => {
    await start();
    const names = Array.from({ length: FIRST_PAGE + 20 }, (_, i) => `Łukasz Nowak Cup ${String(i).padStart(3, "0")}`);
    for (const name of names) await GameService.addGame({ name });
    useGameStore.setState(useGameStore.getInitialState(), true);
    loadDatabaseEarly(FIRST_SCREEN_SELECTS);
    await startDatabase();
    const seen: { games: number; total: number | undefined; loading: boolean }[] = [];
    const stop = useGameStore.subscribe((state) => seen.push({ games: state.games.length, total: state.total, loading: state.loading }));
    await useGameStore.getState().fetchGames();
    stop();
    const all = FIRST_PAGE + 21; // with the game start() stored
    expect(seen).toContainEqual({ games: FIRST_PAGE, total: all, loading: false });
    expect(seen.at(-1)).toEqual({ games: all, total: undefined, loading: false });
    expect(useGameStore.getState().games.map((g) => g.name)).toEqual(["Ève Dubois Cup", ...names].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0)));
  });

  it("drops the early rows at the first write, so the list then shows what was written", async () => {
    await start();
    const game = (await GameService.getGame(1))[0]!;
    await useGameStore.getState().editGame({ ...game, name: "Tom Müller Open" });
    await useGameStore.getState().fetchGames();
    expect(useGameStore.getState().games.map((g) => g.name)).toEqual(["Tom Müller Open"]);
  });

  it("passes a failed load on to the start, which then draws nothing", async () => {
    const scratch = mkdtempSync(join(tmpdir(), "scorinda-pages-"));
    const notADirectory = join(scratch, "a-file");
    writeFileSync(notADirectory, "");
    host = BridgeHost.start({ XDG_CONFIG_HOME: notADirectory });
    installShell(host);
    const page = recordPage();
    loadDatabaseEarly(FIRST_SCREEN_SELECTS);
    await expect(startDatabase()).rejects.toBe("Couldn't create app config dir");
    expect(page.sent()).toEqual(["plugin:sql|load"]);
    rmSync(scratch, { recursive: true, force: true });
  });
});

describe("a display window's grants", () => {
  const page = usePage();

  it("lets its page read the database but refuses every write with the host's texts", async () => {
    await page.host().sql("insert into players (snowflake, name) values ('7', 'Bo')");
    installShell(page.host(), "display-7");
    await startDatabase();
    const gateway = makeQueryGateway(Database.get(DATABASE_URL));
    expect(await gateway("select name from players", [], "all")).toEqual({ rows: [["Bo"]] });
    await expect(gateway("delete from players", [], "run")).rejects.toBe(
      "Command plugin:sql|execute not allowed by ACL",
    );
    await expect(Database.get(DATABASE_URL).close()).rejects.toBe("Command plugin:sql|close not allowed by ACL");
    // A write sent as a select, and a database of its own choosing, are refused by the bridge.
    await expect(Database.get(DATABASE_URL).select("select 1; delete from players")).rejects.toBe(
      "this window may only read the database: statement 2 of the query would change it",
    );
    await expect(Database.load("sqlite:elsewhere.db")).rejects.toBe(
      "database sqlite:elsewhere.db may not be used from this window",
    );
    expect(await page.host().invoke("plugin:sql|select", { db: DATABASE_URL, query: "select count(*) as n from players", values: [] })).toEqual([{ n: 1 }]);
  });
});

describe("QueryGateway against the bridge", () => {
  usePage();
  const gateway = () => makeQueryGateway(Database.get(DATABASE_URL));
  const insertScore = (id: number) =>
    gateway()(
      "insert into scores (id, snowflake, player, game, unit, amount) values (?, ?, ?, ?, ?, ?)",
      [id, "s" + id, "p", "g", "score", id],
      "run",
    );

  it("executes other statements and hands back the last insert id as one row", async () => {
    const record = recordPage();
    expect(await insertScore(7)).toEqual({ rows: [{ id: 7 }] });
    expect(await insertScore(0)).toEqual({ rows: [] });
    expect(record.sent()).toEqual(["plugin:sql|execute", "plugin:sql|execute"]);
    expect(record.logs("log")).toEqual([]);
  });

  it("selects rows as lists in column order: every row for all, the first for get", async () => {
    for (const id of [1, 2, 3]) await insertScore(id);
    const record = recordPage();
    const query = "  \n SeLeCt snowflake as z, amount as a from scores order by id";
    expect(await gateway()(query, [], "all")).toEqual({ rows: [["s1", 1], ["s2", 2], ["s3", 3]] });
    expect(await gateway()(query, [], "get")).toEqual({ rows: ["s1", 1] });
    expect(record.sent()).toEqual(["plugin:sql|select", "plugin:sql|select"]);
    expect(record.logs("log", "Final results:")).toEqual([
      ["Final results:", [["s1", 1], ["s2", 2], ["s3", 3]]],
      ["Final results:", ["s1", 1]],
    ]);
  });

  it("gives an empty list for a select without rows, and nothing for get", async () => {
    const record = recordPage();
    expect(await gateway()("select * from scores", [], "all")).toEqual({ rows: [] });
    expect(await gateway()("select * from scores", [], "get")).toEqual({ rows: undefined });
    expect(record.logs("log", "Final results:")).toEqual([["Final results:", []], ["Final results:", undefined]]);
  });

  it("sends a WITH query down the execute path", async () => {
    const record = recordPage();
    await gateway()("with t as (select 1) select * from t", [], "all");
    expect(record.sent()).toEqual(["plugin:sql|execute"]);
  });

  it("reads back the rows of a RETURNING statement", async () => {
    await insertScore(4);
    const record = recordPage();
    const result = await gateway()('delete from "scores" where "scores"."id" = ? returning "id", "amount"', [4], "all");
    expect(result).toEqual({ rows: [[4, 4]] });
    expect(record.sent()).toEqual(["plugin:sql|select"]);
  });

  it("logs a bridge failure and passes its text on unchanged", async () => {
    const record = recordPage();
    const failing = gateway()("select * from nowhere where a = ?", [1], "all");
    await expect(failing).rejects.toBe("error returned from database: (code: 1) no such table: nowhere");
    expect(record.logs("error")).toEqual([
      [
        "SQL Error:",
        {
          query: "select * from nowhere where a = ?",
          params: [1],
          fullError: "error returned from database: (code: 1) no such table: nowhere",
        },
      ],
    ]);
  });

  it("logs each builder statement before sending it, with its parameters", async () => {
    const record = recordPage();
    await db().select().from(games).where(eq(games.snowflake, "42"));
    await db().select().from(games);
    const columns = '"id", "snowflake", "name", "description", "data", "roster", "created_at", "updated_at"';
    expect(record.timeline.filter(([kind, head]) => kind === "send" || String(head).startsWith("Query:"))).toEqual([
      ["log", `Query: select ${columns} from "games" where "games"."snowflake" = ? -- params: ["42"]`],
      ["send", "plugin:sql|select", expect.objectContaining({ values: ["42"] })],
      ["log", `Query: select ${columns} from "games"`],
      ["send", "plugin:sql|select", expect.objectContaining({ values: [] })],
    ]);
  });
});

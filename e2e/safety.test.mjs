import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { By, until } from "selenium-webdriver";
import { App, Display, sqlite } from "./harness.mjs";

const limit = { timeout: 120_000 };
const db = "sqlite:scorin.db";

let display;
before(async () => {
  display = await Display.start();
});
after(async () => {
  await display?.stop();
});

function fileState(app) {
  return {
    players: sqlite(app.dbFile, "select id, snowflake, name from players order by id"),
    scores: sqlite(app.dbFile, "select id, snowflake, amount from scores order by id"),
    schema: sqlite(app.dbFile, "select type, name, sql from sqlite_master order by name"),
    journal: sqlite(app.dbFile, "pragma journal_mode"),
    // The day's first start leaves a copy in backups/, whenever its low-priority copy is done.
    files: readdirSync(app.home, { recursive: true })
      .filter((f) => !/-(wal|shm)$/.test(f) && !f.startsWith("config/scorda/.") && !f.startsWith("config/scorda/backups"))
      .sort(),
  };
}

// Opens a display window and waits until its page has settled on the display route.
async function openDisplayWindow(app) {
  assert.deepEqual(await app.invoke("create_display_window", { game: "132633958809604096", width: 640, height: 480 }), {
    ok: null,
  });
  const handles = await app.waitFor(async () => {
    const h = await app.driver.getAllWindowHandles();
    return h.length === 2 && h;
  }, "the display window");
  const handle = handles.find((h) => h !== app.mainHandle);
  await app.driver.switchTo().window(handle);
  await app.waitFor(async () => {
    try {
      return new URL(await app.driver.getCurrentUrl()).pathname === "/display" && (await app.driver.executeScript("return document.readyState")) === "complete";
    } catch {
      return false;
    }
  }, "the display route");
  await new Promise((r) => setTimeout(r, 300));
  await app.driver.switchTo().window(app.mainHandle);
  return handle;
}

describe("display windows", () => {
  it("read the database but every way of changing it is refused, and the file stays as it was", limit, async () => {
    const app = await App.start(display);
    try {
      const select = (query, values = []) => app.invoke("plugin:sql|select", { db, query, values });
      await app.waitFor(async () => (await select("select 1 as one")).ok, "the controller's load");
      assert.deepEqual(
        await app.invoke("plugin:sql|execute", {
          db,
          query: "insert into players (snowflake, name) values ('1', 'Ann'), ('2', 'Bo'); insert into scores (snowflake, player, game, unit, amount) values ('9', '1', 'g', 'points', 100)",
          values: [],
        }),
        { ok: [3, 1] },
      );
      const displayHandle = await openDisplayWindow(app);
      await app.driver.switchTo().window(displayHandle);
      await app.waitFor(async () => (await select("select count(*) as n from players")).ok?.[0]?.n === 2, "a read from the display");
      const before = fileState(app);

      const elsewhere = join(app.home, "elsewhere.db");
      const refused = (why) => ({ err: `this window may only read the database: ${why}` });
      const cases = [
        ["a write disguised as a select", "delete from players", refused("statement 1 of the query would change it")],
        ["a select ending in a write", "select 1; drop table scores", refused("statement 2 of the query would change it")],
        ["VACUUM INTO", `VACUUM INTO '${elsewhere}'`, refused("statement 1 of the query would change it")],
        ["ATTACH", `ATTACH '${elsewhere}' AS other`, refused("ATTACH is not allowed")],
        ["journal mode", "PRAGMA journal_mode = DELETE", refused("PRAGMA journal_mode may not be set")],
        ["writable schema", "PRAGMA writable_schema = ON", refused("PRAGMA writable_schema may not be set")],
        ["foreign keys off", "PRAGMA foreign_keys = OFF", refused("PRAGMA foreign_keys may not be set")],
      ];
      for (const [name, query, expected] of cases) assert.deepEqual(await select(query), expected, name);
      assert.deepEqual(await app.invoke("plugin:sql|load", { db: `sqlite:${elsewhere}` }), {
        err: `database sqlite:${elsewhere} may not be used from this window`,
      });
      assert.deepEqual(await app.invoke("plugin:sql|execute", { db, query: "delete from players", values: [] }), {
        err: "Command plugin:sql|execute not allowed by ACL",
      });
      // Reading still works, and the own database may be loaded again.
      assert.deepEqual(await select("select name from players order by id"), { ok: [{ name: "Ann" }, { name: "Bo" }] });
      assert.deepEqual(await app.invoke("plugin:sql|load", { db }), { ok: db });

      assert.deepEqual(fileState(app), before);
      assert.equal(existsSync(elsewhere), false);
      // The controller's connections kept their settings.
      await app.driver.switchTo().window(app.mainHandle);
      assert.deepEqual(await select("PRAGMA foreign_keys; PRAGMA query_only; PRAGMA writable_schema"), {
        ok: [{ foreign_keys: 1 }, { query_only: 0 }, { writable_schema: 0 }],
      });
    } finally {
      await app.stop();
    }
  });
});

describe("closing", () => {
  it("interrupts a display's endless select and ends the program promptly, keeping every confirmed insert", limit, async () => {
    const app = await App.start(display);
    try {
      const program = app.programPid();
      await app.waitFor(async () => (await app.invoke("plugin:sql|select", { db, query: "select 1", values: [] })).ok, "the load");
      const displayHandle = await openDisplayWindow(app);
      await app.driver.switchTo().window(displayHandle);
      // Fire and forget: the answer never reaches a window that is gone.
      await app.driver.executeScript(
        `window.shell.invoke("plugin:sql|select", { db: "${db}", query: "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT count(*) FROM c", values: [] });`,
      );
      await app.driver.switchTo().window(app.mainHandle);
      // The controller's writes are answered while the select runs.
      const confirmed = [];
      for (let i = 0; i < 20; i++) {
        const answer = await app.invoke("plugin:sql|execute", {
          db,
          query: "insert into players (snowflake, name) values (?, 'p')",
          values: [`k${i}`],
        });
        assert.ok(answer.ok, JSON.stringify(answer));
        confirmed.push(`k${i}`);
      }
      assert.deepEqual(await app.invoke("plugin:sql|load", { db }), { ok: db });

      await app.driver.close(); // the controller
      await app.driver.switchTo().window(displayHandle);
      const closing = Date.now();
      await app.driver.close().catch(() => {}); // the last window
      await app.waitFor(() => !app.isAlive(program), "the program to end", 10_000);
      const took = Date.now() - closing;
      console.log(`the program ended ${took} ms after its last window closed`);
      // Far below the 30-second statement limit; the exit grace period is 200 ms.
      assert.ok(took < 5000, `took ${took} ms`);

      const stored = sqlite(app.dbFile, "select snowflake from players").map((r) => r.snowflake);
      for (const key of confirmed) assert.ok(stored.includes(key), `${key} was confirmed but is missing`);
    } finally {
      await app.stop();
    }
  });
});

describe("a database that cannot be opened", () => {
  it("shows why, where the file is and what to do, and changes nothing", limit, async () => {
    const bytes = "these are not the bytes of a database\n".repeat(200);
    const app = await App.start(display, {
      prepare(app) {
        mkdirSync(join(app.configHome, "scorda"), { recursive: true });
        writeFileSync(app.dbFile, bytes);
      },
    });
    try {
      const heading = await app.driver.wait(
        until.elementLocated(By.xpath("//*[contains(text(), 'Scorinda could not open its database')]")),
        15000,
      );
      assert.ok(await heading.isDisplayed());
      const text = await app.driver.findElement(By.css("body")).getText();
      assert.match(text, /error returned from database: \(code: 26\) file is not a database/);
      assert.ok(text.includes(app.dbFile), text);
      assert.match(text, /Move the file aside/);
      await app.screenshot("start-failure");
      // Only the controller may ask where the file is.
      assert.deepEqual(await app.invoke("database_path", {}), { ok: app.dbFile });
      assert.equal(readFileSync(app.dbFile, "utf8"), bytes);
      // Beside the file: only the running program's single-instance lock and socket.
      assert.deepEqual(readdirSync(join(app.configHome, "scorda")).filter((f) => !f.startsWith("instance.")), ["scorin.db"]);
    } finally {
      await app.stop();
    }
  });
});

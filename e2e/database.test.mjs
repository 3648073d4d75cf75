import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { after, before, describe, it } from "node:test";
import { App, Display } from "./harness.mjs";

const limit = { timeout: 90_000 };
const db = "sqlite:scorin.db";

let display;
before(async () => {
  display = await Display.start();
});
after(async () => {
  await display?.stop();
});

describe("database", () => {
  it("is created and migrated by the controller page at start, and reached through the real transport", limit, async () => {
    const app = await App.start(display);
    try {
      // The controller page loads the database before it draws.
      await app.waitFor(() => existsSync(app.dbFile), "the database file");
      const select = (query, values = []) => app.invoke("plugin:sql|select", { db, query, values });

      await app.waitFor(async () => (await select("select 1 as one")).ok, "the page's load to finish");
      assert.deepEqual(await select("PRAGMA journal_mode"), { ok: [{ journal_mode: "wal" }] });
      const migrations = await select(
        "select version, description, success, length(checksum) as bytes, execution_time > 0 as timed from _bridge_migrations",
      );
      assert.deepEqual(migrations, {
        ok: [
          { version: 1, description: "Create tables", success: 1, bytes: 48, timed: 1 },
          { version: 2, description: "Add indexes", success: 1, bytes: 48, timed: 1 },
          { version: 3, description: "Add ranking indexes", success: 1, bytes: 48, timed: 1 },
          { version: 4, description: "Settings and display windows", success: 1, bytes: 48, timed: 1 },
        ],
      });
      const tables = await select("select name from sqlite_master where type = 'table' and name not like 'sqlite_%' order by name");
      assert.deepEqual(tables.ok.map((t) => t.name), ["_bridge_migrations", "display_windows", "games", "players", "rosters", "scores", "settings"]);

      const inserted = await app.invoke("plugin:sql|execute", {
        db,
        query: "insert into players (snowflake, name, data) values (?, ?, ?)",
        values: ["132633958809604096", "Ada", { bio: "" }],
      });
      assert.deepEqual(inserted, { ok: [1, 1] });
      assert.deepEqual(await select("select name, data from players where snowflake = ?", ["132633958809604096"]), {
        ok: [{ name: "Ada", data: '{"bio":""}' }],
      });
      assert.deepEqual(await app.invoke("plugin:sql|select", { db: "sqlite:other.db", query: "select 1", values: [] }), {
        err: "database sqlite:other.db not loaded",
      });
      assert.deepEqual(await app.invoke("plugin:sql|select", { db, values: [] }), {
        err: "command select missing required key query",
      });

      // A display window may read but not write.
      assert.deepEqual(await app.invoke("create_display_window", { game: "132633958809604096", width: 800, height: 600 }), {
        ok: null,
      });
      const handles = await app.waitFor(async () => {
        const h = await app.driver.getAllWindowHandles();
        return h.length === 2 && h;
      }, "the display window");
      await app.driver.switchTo().window(handles.find((h) => h !== app.mainHandle));
      // The window opens at the display page; talk to it once that page is there.
      await app.waitFor(async () => new URL(await app.driver.getCurrentUrl()).pathname === "/display", "the display route");
      await app.waitFor(async () => (await select("select name from players")).ok?.length === 1, "a read from the display window");
      assert.deepEqual(await app.invoke("plugin:sql|execute", { db, query: "delete from players", values: [] }), {
        err: "Command plugin:sql|execute not allowed by ACL",
      });
      assert.deepEqual(await select("delete from players"), {
        err: "this window may only read the database: statement 1 of the query would change it",
      });
      assert.deepEqual((await select("select count(*) as n from players")).ok, [{ n: 1 }]);
    } finally {
      await app.stop();
    }
  });
});

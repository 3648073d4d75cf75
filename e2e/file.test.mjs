import assert from "node:assert/strict";
import { existsSync, renameSync, rmSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { By, until } from "selenium-webdriver";
import { App, Display, sqlite } from "./harness.mjs";

// The database file taken away under the running program: the operator is told on the controller,
// every later write is refused, and nothing confirmed is missing from the file at the path.
const limit = { timeout: 120_000 };
const db = "sqlite:scorin.db";
const lostText = "The database file was moved or deleted while Scorinda was running";

let display;
before(async () => {
  display = await Display.start();
});
after(async () => {
  await display?.stop();
});

const names = (file) => sqlite(file, "select name from players order by id").map((row) => row.name);

const cases = [
  {
    name: "deleted with its -wal and -shm",
    act: (file) => ["", "-wal", "-shm"].forEach((suffix) => rmSync(file + suffix, { force: true })),
    after: (file) => assert.equal(existsSync(file), false, "nothing was made in its place"),
  },
  {
    name: "renamed",
    act: (file, aside) => renameSync(file, aside),
    after: (file, aside) => {
      assert.equal(existsSync(file), false, "nothing was made in its place");
      assert.deepEqual(names(aside), ["Ève Dubois"]);
    },
  },
  {
    name: "replaced by another database",
    act: (file, aside) => {
      sqlite(aside, "create table players (id integer primary key, name text); insert into players (name) values ('Łukasz Nowak')");
      renameSync(aside, file);
    },
    // The replacement's own row, not masked by the program's old log.
    after: (file) => assert.deepEqual(names(file), ["Łukasz Nowak"]),
  },
];

describe("the database file taken away while the program runs", () => {
  for (const { name, act, after: check } of cases) {
    it(`${name}: the controller says so and no later write is confirmed`, limit, async () => {
      const app = await App.start(display);
      const aside = join(app.home, "aside.db");
      try {
        const execute = (query, values) => app.invoke("plugin:sql|execute", { db, query, values });
        const insert = (player) =>
          execute("insert into players (snowflake, name, data) values (?, ?, ?)", [player.snowflake, player.name, "{}"]);
        await app.waitFor(async () => (await app.invoke("plugin:sql|select", { db, query: "select 1", values: [] })).ok, "the page's load");
        assert.deepEqual(await insert({ snowflake: "132633958809604096", name: "Ève Dubois" }), { ok: [1, 1] });

        act(app.dbFile, aside);
        // The file monitor tells the controller without waiting for a command.
        const banner = await app.driver.wait(
          until.elementLocated(By.xpath(`//*[@role='alert'][contains(., '${lostText}')]`)),
          15000,
        );
        assert.match(await banner.getText(), /Changes are no longer saved/);
        assert.ok((await banner.getText()).includes(app.dbFile));
        // The screens make room for it: the header and the rail start below it, and the screen still ends in the window.
        const boxes = await app.driver.executeScript(() => {
          const bottom = (e) => e.getBoundingClientRect().bottom;
          const top = (e) => e.getBoundingClientRect().top;
          return {
            banner: bottom(document.querySelector("[role=alert]")),
            header: top(document.querySelector("header")),
            rail: top(document.querySelector("nav [aria-label='Games']")),
            main: bottom(document.querySelector("main")),
            window: innerHeight,
          };
        });
        assert.ok(boxes.banner <= boxes.header && boxes.banner <= boxes.rail && boxes.main <= boxes.window, JSON.stringify(boxes));
        if (name === "renamed") await app.screenshot("database-file-lost");

        const refused = await insert({ snowflake: "132633958809604097", name: "Tom Müller" });
        assert.ok(refused.err?.startsWith(lostText), JSON.stringify(refused));
        const read = await app.invoke("plugin:sql|select", { db, query: "select name from players", values: [] });
        assert.ok(read.err?.startsWith(lostText), JSON.stringify(read));

        // The program ends; then the files show what was kept where.
        const pid = app.programPid();
        await app.driver.quit();
        app.driver = null;
        await app.waitFor(() => !app.isAlive(pid), "the program to end");
        check(app.dbFile, aside);
      } finally {
        await app.stop();
      }
    });
  }
});

import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import { App, Display } from "./harness.mjs";

// Backups, restores and imports on the Data screen, as an operator goes through them. The test
// build answers the file chooser from the file "scorinda-e2e-choice" in the program's home.
const limit = { timeout: 180_000 };
const db = "sqlite:scorin.db";

let display;
before(async () => {
  display = await Display.start();
});
after(async () => {
  await display?.stop();
});

function road(app) {
  const { driver } = app;
  const byText = (text) => By.xpath(`//*[normalize-space(text())='${text}']`);
  const shown = async (text) => {
    try {
      for (const element of await driver.findElements(byText(text))) if (await element.isDisplayed()) return element;
    } catch {
      // redrawn while we looked
    }
    return undefined;
  };
  const r = {
    count: async (table) => (await app.invoke("plugin:sql|select", { db, query: `select count(*) as n from ${table}`, values: [] })).ok?.[0]?.n,
    execute: (query, values = []) => app.invoke("plugin:sql|execute", { db, query, values }),
    choose: (path) => writeFileSync(join(app.home, "scorinda-e2e-choice"), path),
    waitShown: (text) => app.waitFor(() => shown(text), `"${text}" on screen`),
    click: async (text) => (await r.waitShown(text)).click(),
    status: () => app.waitFor(async () => {
      const found = await driver.findElements(By.css("[role=status]"));
      const text = found.length ? await found[0].getText() : "";
      return text || undefined;
    }, "a status message"),
    alert: () => app.waitFor(async () => {
      const found = await driver.findElements(By.css("[role=alert]"));
      return found.length ? found[0].getText() : undefined;
    }, "an error message"),
    dialogText: () => app.waitFor(async () => {
      const found = await driver.findElements(By.css("[role=dialog]"));
      return found.length ? found[0].getText() : undefined;
    }, "a dialog"),
  };
  return r;
}

async function seed(r) {
  // The page has loaded the database once its rail is drawn.
  await r.waitShown("Data");
  const done = [];
  done.push(await r.execute("insert into games (snowflake, name, data) values ('1326339588096000001', 'Space Pinball', '{}')"));
  done.push(await r.execute("insert into players (snowflake, name, data) values ('1326339588096000101', 'Ève Dubois', '{}'), ('1326339588096000102', 'Łukasz Nowak', '{}')"));
  done.push(await r.execute(
    "insert into scores (snowflake, player, game, unit, amount) values ('1326339588096000201', '1326339588096000101', '1326339588096000001', 'Score', 1200), ('1326339588096000202', '1326339588096000102', '1326339588096000001', 'Score', 900)",
  ));
  for (const answer of done) assert.equal(answer.err, undefined);
}

describe("data screen", () => {
  it("backs up, refuses a bad file, and restores a backup into every window", limit, async () => {
    const app = await App.start(display);
    try {
      const r = road(app);
      await seed(r);
      await r.click("Data");
      await r.waitShown("Back up now");

      // The database itself is no place for a backup: refused in the error style, nothing lost.
      r.choose(app.dbFile);
      await r.click("Back up now");
      assert.equal(await r.alert(), "The backup failed: that file is the database in use; choose another name");
      await app.screenshot("data-backup-refused");
      assert.equal(await r.count("scores"), 2);

      const backup = join(app.home, "season.db");
      r.choose(backup);
      await r.click("Back up now");
      const status = await r.status();
      assert.match(status, /^Backed up and checked: .+ kept in .*season\.db$/);
      assert.ok(statSync(backup).size > 0);

      // Later changes, then the backup comes back.
      await r.execute("insert into scores (snowflake, player, game, unit, amount) values ('1326339588096000203', '1326339588096000101', '1326339588096000001', 'Score', 5000)");
      assert.equal(await r.count("scores"), 3);

      // A file that is not a database is refused and changes nothing.
      const notes = join(app.home, "notes.db");
      writeFileSync(notes, "Ève Dubois,1200\n");
      const before = readFileSync(app.dbFile);
      r.choose(notes);
      await r.click("Restore…");
      assert.match(await r.dialogText(), /This file cannot be restored: it is not a SQLite database\. Nothing was changed\./);
      await app.screenshot("data-restore-refused");
      await r.click("Close");
      assert.ok(readFileSync(app.dbFile).equals(before));

      r.choose(backup);
      await r.click("Restore…");
      const summary = await r.dialogText();
      assert.match(summary, /1 game, 2 players, 2 scores/);
      assert.match(summary, /Newest score: 900 for Łukasz Nowak in Space Pinball/);
      await app.screenshot("data-restore-confirm");
      await r.click("Restore this backup");
      // The page reloads on the restored database.
      // A call under way when the page unloads fails: ask again on the reloaded page.
      await app.waitFor(async () => {
        try {
          return (await r.count("scores")) === 2;
        } catch {
          return false;
        }
      }, "the restored scores");
      await r.waitShown("Space Pinball");
      // What was restored and where the replaced database is kept, once the page is back.
      const restored = await app.waitFor(async () => {
        for (const element of await app.driver.findElements(By.css("[role=status]"))) {
          const text = await element.getText();
          if (text.startsWith("Restored ")) return text;
        }
        return undefined;
      }, "the restore's outcome");
      assert.match(restored, /^Restored .*season\.db: 1 game, 2 players, 2 scores\. The database as it was is kept in .*scorin-before-restore-.*\.db\n?Dismiss$/);
      await app.screenshot("data-restored");
      const kept = readdirSync(join(app.configHome, "scorda", "backups"));
      assert.ok(kept.some((name) => /^scorin-before-restore-.*\.db$/.test(name)), kept.join(", "));
      // The daily copy of the first start is there too.
      assert.ok(kept.some((name) => /^scorin-\d{4}-\d{2}-\d{2}\.db$/.test(name)), kept.join(", "));
    } finally {
      await app.stop();
    }
  });

  it("offers the newest copy at a start that finds no database file", limit, async () => {
    let copy;
    const first = await App.start(display);
    try {
      await seed(road(first));
      const made = join(first.home, "copy.db");
      assert.equal((await first.invoke("plugin:data|backup", { path: made })).err, undefined);
      copy = readFileSync(made);
    } finally {
      await first.stop();
    }
    const app = await App.start(display, {
      prepare: (a) => {
        mkdirSync(join(a.configHome, "scorda", "backups"), { recursive: true });
        writeFileSync(join(a.configHome, "scorda", "backups", "scorin-2026-12-16.db"), copy);
      },
    });
    try {
      const r = road(app);
      const offer = await r.dialogText();
      assert.match(offer, /No database was found/);
      assert.match(offer, /The newest is from 2026-12-16:\s*1 game, 2 players, 2 scores/);
      assert.ok(!existsSync(app.dbFile));
      await app.screenshot("start-offers-copy");
      await r.click("Restore this copy");
      await r.waitShown("Space Pinball");
      assert.equal(await r.count("scores"), 2);
    } finally {
      await app.stop();
    }
  });

  it("says at start and on the Data screen that the daily copy failed", limit, async () => {
    const app = await App.start(display, {
      prepare: (a) => {
        mkdirSync(join(a.configHome, "scorda"), { recursive: true });
        writeFileSync(join(a.configHome, "scorda", "backups"), "a file where the folder goes");
      },
    });
    try {
      const r = road(app);
      const why = `${join(app.configHome, "scorda", "backups")} is a file, not a folder; rename it or move it away so the copies can be kept there`;
      assert.equal((await r.alert()).replace(/\n?Dismiss$/, ""), `No copy was kept today: ${why}`);
      await r.click("Data");
      await r.waitShown(`No copy was kept today: ${why}`);
      await app.screenshot("data-daily-failed");
    } finally {
      await app.stop();
    }
  });

  it("imports pasted players after a preview", limit, async () => {
    const app = await App.start(display);
    try {
      const r = road(app);
      await seed(r);
      await r.click("Data");
      const names = await app.waitFor(async () => (await app.driver.findElements(By.css("#import-names")))[0], "the names field");
      // Typed the way an operator pastes: whole lines.
      await names.sendKeys("eve dubois", Key.ENTER, "Tom Müller", Key.ENTER, "Al", Key.ENTER, "Çağla Yılmaz");
      await r.click("Preview players");
      const preview = await r.dialogText();
      assert.match(preview, /To add \(2\)\s*Tom Müller\s*Çağla Yılmaz/);
      assert.match(preview, /Already present \(1\)\s*eve dubois \(as Ève Dubois\)/);
      assert.match(preview, /Refused \(1\)\s*Line 3: “Al”: Please supply a player name\./);
      await app.screenshot("data-import-preview");
      assert.equal(await r.count("players"), 2);
      await (await app.driver.findElement(By.xpath("//*[@role='dialog']//button[normalize-space()='Import']"))).click();
      assert.equal(await r.status(), "Added 2 players");
      assert.equal(await r.count("players"), 4);
    } finally {
      await app.stop();
    }
  });

  it("refuses the data commands from a display window", limit, async () => {
    const app = await App.start(display);
    try {
      assert.equal((await app.invoke("create_display_window", { game: null, width: 400, height: 300 })).err, undefined);
      const handles = await app.waitFor(async () => {
        const all = await app.driver.getAllWindowHandles();
        return all.length > 1 ? all : undefined;
      }, "the display window");
      await app.driver.switchTo().window(handles.find((h) => h !== app.mainHandle));
      for (const command of ["plugin:data|backup", "plugin:data|restore", "plugin:data|save_text"]) {
        assert.equal((await app.invoke(command, { path: join(app.home, "x.db") })).err, `Command ${command} not allowed by ACL`);
      }
      assert.equal(existsSync(join(app.home, "x.db")), false);
    } finally {
      await app.stop();
    }
  });
});

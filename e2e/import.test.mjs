import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { App, Display } from "./harness.mjs";

// Scores read from files on the Data screen, as an operator goes through it: a file with a row
// to refuse, a file in another encoding, and 100 000 scores with the progress bar. The test build
// answers the file chooser from the file "scorinda-e2e-choice" in the program's home.
const limit = { timeout: 300_000 };
const db = "sqlite:scorin.db";
const LONG = "Maximilian Alexander von Hohenberg-Schillingsfürst";

let display;
before(async () => {
  display = await Display.start();
});
after(async () => {
  await display?.stop();
});

describe("importing scores from files", () => {
  it("previews a refused row, reads another encoding on request, and imports 100 000 scores with a progress bar", limit, async () => {
    const app = await App.start(display);
    const { driver } = app;
    try {
      const byText = (text) => By.xpath(`//*[normalize-space(text())='${text}']`);
      const shown = async (text) => {
        for (const element of await driver.findElements(byText(text))) if (await element.isDisplayed()) return element;
        return undefined;
      };
      const click = async (text) =>
        (await app.waitFor(async () => {
          const element = await shown(text);
          return element && (await element.isEnabled()) ? element : undefined;
        }, `"${text}" on screen and enabled`)).click();
      const dialogButton = async (text) =>
        app.waitFor(async () => (await driver.findElements(By.xpath(`//*[@role='dialog']//button[normalize-space()='${text}']`)))[0], `"${text}" in the dialog`);
      // The dialog is drawn anew between reading and preview: read it until it holds what is awaited.
      const dialogText = (awaited = /./, timeout) =>
        app.waitFor(async () => {
          try {
            const found = await driver.findElements(By.css("[role=dialog]"));
            const text = found.length ? await found[0].getText() : "";
            return awaited.test(text) ? text : undefined;
          } catch {
            return undefined;
          }
        }, `a dialog saying ${awaited}`, timeout);
      const statusSays = (expected, timeout) =>
        app.waitFor(async () => {
          const found = await driver.findElements(By.css("[role=status]"));
          return (found.length && (await found[0].getText()) === expected) || undefined;
        }, `the status line saying ${expected}`, timeout);
      const count = async (table) =>
        (await app.invoke("plugin:sql|select", { db, query: `select count(*) as n from ${table}`, values: [] })).ok?.[0]?.n;
      const choose = (name, bytes) => {
        const path = join(app.home, name);
        writeFileSync(path, bytes);
        writeFileSync(join(app.home, "scorinda-e2e-choice"), path);
        return path;
      };

      await app.waitFor(() => shown("Data"), "the rail");
      const made = await app.invoke("plugin:sql|execute", {
        db,
        query: "insert into games (snowflake, name, data) values ('1326339588096000001', 'Space Pinball', '{}')",
        values: [],
      });
      assert.equal(made.err, undefined);
      await click("Data");
      const into = await app.waitFor(async () => (await driver.findElements(By.css("select[aria-label='Scores into']")))[0], "the game choice");
      await app.waitFor(async () => (await into.findElements(By.css("option"))).length > 1, "the games");
      await (await into.findElement(By.xpath("option[normalize-space()='Space Pinball']"))).click();

      // A row with a field too many is refused with its line, not read as 12.
      choose("night.csv", `\uFEFFPlayer,Amount\r\nZoë Kent,12,500\r\n"${LONG}","12,500"\r\nÈve Dubois,12 500\r\n`);
      await click("Read a scores file…");
      const preview = await dialogText(/scores to add/);
      assert.match(preview, /2 scores to add/);
      assert.match(preview, /Refused rows \(1\)\s*Line 2: 3 fields where the header has 2/);
      await app.screenshot("import-refused-row");
      await (await dialogButton("Cancel")).click();
      await statusSays("Import cancelled: nothing was imported.");

      // Windows-1252: said, and read as such only when asked.
      choose("café.csv", Buffer.concat([Buffer.from("Player,Amount\r\nCaf"), Buffer.from([0xe9]), Buffer.from(" Zo"), Buffer.from([0xeb]), Buffer.from(",300\r\n")]));
      await click("Read a scores file…");
      assert.match(await dialogText(/UTF-8/), /is not UTF-8 text: line 2 .* It looks like Windows-1252/s);
      await app.screenshot("import-not-utf8");
      await (await dialogButton("Read it as Windows-1252 (Western European)")).click();
      await dialogText(/Line 2: Café Zoë, 300/);
      await (await dialogButton("Cancel")).click();

      // 100 000 scores: a bar while the rows are read and written; all of them, in file order.
      const rows = Array.from({ length: 100_000 }, (_, i) => `Zoë Kent ${String(i % 1000).padStart(3, "0")},${1 + i}`);
      const big = choose("season.csv", `Player,Amount\n${rows.join("\n")}\n`);
      await click("Read a scores file…");
      await dialogText(/100,000 scores to add/, 60_000);
      await (await dialogButton("Import")).click();
      await app.waitFor(async () => (await driver.findElements(By.css("[role=dialog] [role=progressbar]"))).length > 0 || undefined, "the progress bar");
      await app.screenshot("import-progress");
      await statusSays(`Added 100,000 scores and 1,000 players to Space Pinball from ${big}`, 120_000);
      assert.equal(await count("scores"), 100_000);
      const last = await app.invoke("plugin:sql|select", { db, query: "select amount from scores order by id desc limit 1", values: [] });
      assert.deepEqual(last.ok, [{ amount: 100_000 }]);
      await app.screenshot("import-done");
    } finally {
      await app.stop();
    }
  });
});

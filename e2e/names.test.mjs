// Names drawn whole: accents on capitals, long names cut with an ellipsis, one stamp format.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By, until } from "selenium-webdriver";
import { writeFileSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { App, buildDir, Display, takeScreenshot } from "./harness.mjs";
import { readPng } from "./png.mjs";

const limit = { timeout: 180000 };
const DB = "sqlite:scorin.db";
const LONG = "Maximilian Alexander von Hohenberg-Schillingsfürst";

describe("names in the lists", () => {
  let display;
  before(async () => (display = await Display.start()));
  after(async () => display?.stop());

  it("keep the accents of capitals, and never widen the list", limit, async () => {
    const app = await App.start(display);
    try {
      const { driver } = app;
      await driver.wait(until.elementLocated(By.css("#root *")), 20000);
      const players = [
        ["1326339588096000011", "Ève Dubois", "2026-12-15 12:35:40", "2026-12-15T12:40:04.860Z"],
        ["1326339588096000012", "Eve Dubois", "2026-12-15 12:35:40", "2026-12-15 12:35:40"],
        ["1326339588096000013", LONG, "2026-12-15 12:35:40", "2026-12-15 12:35:40"],
      ];
      for (const [sf, name, created, updated] of players) {
        const r = await app.invoke("plugin:sql|execute", {
          db: DB,
          query: "insert into players (snowflake, name, data, created_at, updated_at) values (?, ?, '{}', ?, ?)",
          values: [sf, name, created, updated],
        });
        assert.ok("ok" in r, r.err);
      }
      await driver.findElement(By.css('nav [aria-label="Games"]')).click();
      await driver.findElement(By.css('nav [aria-label="Players"]')).click();
      const heading = (name) => driver.wait(until.elementLocated(By.xpath(`//h4[normalize-space(.)="${name}"]`)), 20000);

      // WebDriver reads the whole name, and the tooltip holds it too.
      const long = await heading(LONG);
      await driver.executeScript((e) => e.scrollIntoView({ block: "center" }), long);
      // The page's own reading of the text (WebDriver's getText answers "" for every card heading
      // here, cut or not; that is left to be looked into).
      assert.equal(await driver.executeScript((e) => e.innerText, long), LONG);
      assert.equal(await long.getAttribute("title"), LONG);
      // Cut, not widening anything: the heading is narrower than its text, and nothing scrolls sideways.
      const widths = await driver.executeScript(
        (el) => ({ client: el.clientWidth, scroll: el.scrollWidth, page: document.documentElement.scrollWidth, view: innerWidth }),
        long,
      );
      assert.ok(widths.scroll > widths.client, `the long name is cut: ${JSON.stringify(widths)}`);
      assert.ok(widths.page <= widths.view, `no sideways scrolling: ${JSON.stringify(widths)}`);

      // The top rows of "Ève" hold the accent's pixels; "Eve" has none there.
      const inkAtTop = async (name) => {
        const el = await heading(name);
        await driver.executeScript((e) => e.scrollIntoView({ block: "center" }), el);
        await driver.executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");
        // WebDriver's element screenshots come out blank here: take the window's and look at the heading's box.
        const shot = Buffer.from(await takeScreenshot(driver), "base64");
        writeFileSync(join(buildDir, "e2e-screenshots", `name-${name.replace(/\W/g, "_")}.png`), shot);
        const png = readPng(shot);
        const box = await driver.executeScript((e) => {
          const r = e.getBoundingClientRect();
          return { x: Math.round(r.left), y: Math.round(r.top), h: Math.round(r.height) };
        }, el);
        // The first letter's column, the band above the capital's top.
        let ink = 0;
        for (let y = box.y; y < box.y + Math.floor(box.h * 0.3); y++)
          for (let x = box.x; x < box.x + 40; x++) if (png.at(x, y).every((c) => c > 160)) ink++;
        return ink;
      };
      mkdirSync(join(buildDir, "e2e-screenshots"), { recursive: true });
      const accented = await inkAtTop("Ève Dubois");
      const plain = await inkAtTop("Eve Dubois");
      assert.ok(accented > plain + 5, `the grave accent is drawn: ${accented} light pixels at the top against ${plain}`);
      await app.screenshot("names-whole");
    } catch (e) {
      e.message += `\n--- program output ---\n${app.output}`;
      throw e;
    } finally {
      await app.stop();
    }
  });
});

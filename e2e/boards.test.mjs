import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { By, Key, until } from "selenium-webdriver";
import { App, Display, repo } from "./harness.mjs";
import { readPng } from "./png.mjs";

let display;
before(async () => {
  display = await Display.start();
});
after(async () => {
  await display?.stop();
});

const literal = (text) => (text.includes("'") ? `"${text}"` : `'${text}'`);
const byText = (text, tag = "*") => By.xpath(`//${tag}[normalize-space(.)=${literal(text)}]`);

const PASSING = new Set(["StaleElementReferenceError", "ElementNotInteractableError", "ElementClickInterceptedError"]);

/** Drives the controller by what the operator sees: texts, labels and input names. */
class Operator {
  constructor(app) {
    this.app = app;
    this.driver = app.driver;
  }

  // A screen may be redrawn, or still sliding into place, between finding an
  // element and using it: look again then.
  async retryStale(step, timeout = 10000) {
    const end = Date.now() + timeout;
    for (;;) {
      try {
        return await step();
      } catch (error) {
        if (!PASSING.has(error?.name) || Date.now() > end) throw error;
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    }
  }

  find(locator, timeout = 10000) {
    return this.retryStale(async () => {
      const element = await this.driver.wait(until.elementLocated(locator), timeout);
      await this.driver.wait(until.elementIsVisible(element), timeout);
      return element;
    }, timeout);
  }

  click(locator) {
    return this.retryStale(async () => (await this.find(locator)).click());
  }

  /** A list's create button. The list is redrawn while its store reloads and a click that lands
   * then is lost: click until the dialog is up. */
  async create(label) {
    await this.app.waitFor(async () => {
      if ((await this.driver.findElements(By.css('[role="dialog"]'))).length) return true;
      const [button] = await this.driver.findElements(By.xpath(`//button[normalize-space(.)=${literal(label)}]`));
      await button?.click().catch(() => {});
      return false;
    }, `the dialog of "${label}"`);
  }

  /** Opens a game from the games list by the name on its card, clicking until its tabs replace the list. */
  async open(name) {
    const card = byText(name, "h3");
    await this.app.waitFor(async () => {
      if (await this.driver.executeScript(() => !!document.querySelector('[role="tablist"]'))) return true;
      const [title] = await this.driver.findElements(card);
      await title?.click().catch(() => {});
      return false;
    }, `the view of "${name}"`);
  }

  async button(label) {
    await this.click(By.xpath(`//button[@aria-label=${literal(label)} or normalize-space(.)=${literal(label)}]`));
  }

  async type(name, text) {
    const input = await this.driver.wait(until.elementLocated(By.css(`input[name="${name}"]`)), 10000);
    await this.driver.executeScript((el) => el.scrollIntoView({ block: "center" }), input);
    await input.click();
    await input.clear();
    await input.sendKeys(text);
    return input;
  }

  /** Opens the select inside `scope` (a CSS selector) and picks the option. */
  async choose(scope, option) {
    await this.click(By.css(`${scope} [role="combobox"]`));
    await this.click(By.xpath(`//*[@role="option"][normalize-space(.)=${literal(option)}]`));
  }

  async options(scope) {
    await this.click(By.css(`${scope} [role="combobox"]`));
    // Player pickers keep their (hidden) list in the page; the open one is shown.
    const open = '[role="listbox"]:not([hidden])';
    await this.find(By.css(`${open} [role="option"]`));
    const texts = await this.driver.executeScript((sel) => [...document.querySelectorAll(`${sel} [role="option"]`)].map((o) => o.textContent.trim()), open);
    await this.driver.actions().sendKeys(Key.ESCAPE).perform();
    await this.driver.wait(async () => (await this.driver.findElements(By.css(open))).length === 0, 5000);
    return texts;
  }

  /** The rows of the first table inside `scope`: "title:…", "entry:name|score", "empty:", "text:…". */
  rows(scope) {
    return this.driver.executeScript((sel) => {
      const table = document.querySelector(`${sel} [data-testid="high-score-table"]`);
      if (!table) return null;
      return [...table.children].map((row) => {
        const kind = row.dataset.row ?? "text";
        return kind === "entry" ? `entry:${[...row.children].map((c) => c.textContent).join("|")}` : `${kind}:${row.textContent}`;
      });
    }, scope);
  }

  async waitRows(scope, expected, what) {
    let last;
    try {
      await this.driver.wait(async () => {
        last = await this.rows(scope);
        return JSON.stringify(last) === JSON.stringify(expected);
      }, 15000);
    } catch {
      assert.deepEqual(last, expected, what);
    }
  }

  async nav(label) {
    await this.click(By.css(`nav [aria-label="${label}"]`));
  }

  async createPlayer(name) {
    await this.nav("Players");
    await this.create("Create New Player");
    await this.type("name", name);
    await this.button("Lets' Go!");
    await this.find(By.xpath(`//h1[contains(., ${literal(name)})] | //h2[contains(., ${literal(name)})]`));
  }

  async addScore(amount, player) {
    await this.type("amount", amount);
    await this.choose('[data-testid="score-entry"]', player);
    await this.button("Add Score");
    await this.find(byText(`${amount} for ${player}`, "span"));
  }

  async tab(label) {
    await this.click(By.xpath(`//*[@role="tab"][.//*[normalize-space(.)=${literal(label)}]]`));
  }
}

const PREVIEW = '[data-testid="display-preview"]';
const DIALOG = '[role="dialog"]';

describe("the road of one score", () => {
  it("from entry to the boards, in the game's colours, rows, roster and with undo", { timeout: 240_000 }, async () => {
    const app = await App.start(display);
    try {
      const op = new Operator(app);
      await op.find(byText("Game Tables & Displays"));
      await op.createPlayer("Ada");
      // Player names need three letters in the form; the data set-up can do without.
      const made = await app.invoke("plugin:sql|execute", {
        db: "sqlite:scorin.db",
        query: "insert into players (snowflake, name, data) values (?, ?, ?)",
        values: ["132633958809604100", "Bo", { bio: "" }],
      });
      assert.deepEqual(made, { ok: [1, 2] });

      await op.nav("Games");
      await op.create("Create New Game");
      await op.type("name", "Pinball");
      await op.button("Lets' Go!");
      await op.find(byText("Update Player Score", "h3"));

      // The preview of a game without scores: the title, ten empty rows, the notice.
      await op.waitRows(PREVIEW, ["title:High Scores", ...Array(10).fill("empty:"), "text:No scores found"], "empty board");

      await op.addScore("100", "Ada");
      // Keyboard only: amount, Tab to the player, the first letters of the name, Enter.
      await op.type("amount", "50");
      await app.driver.actions().sendKeys(Key.TAB, "Bo").perform();
      await app.driver.wait(async () => (await app.driver.executeScript(() => document.querySelector('[data-testid="score-entry"] [role="combobox"]').value)).includes("Bo"), 5000);
      await app.driver.actions().sendKeys(Key.ENTER).perform();
      await op.find(byText("50 for Bo", "span"));
      assert.equal(await app.driver.executeScript(() => document.activeElement?.getAttribute("name")), "amount");

      const top = ["title:High Scores", "entry:Ada|100", "entry:Bo|50", ...Array(8).fill("empty:")];
      await op.waitRows(PREVIEW, top, "preview after two scores");
      await app.screenshot("launch-tab");

      await op.button("Preview");
      await op.waitRows(DIALOG, top, "the displayTable dialog");
      await app.driver.actions().sendKeys(Key.ESCAPE).perform();
      await app.driver.wait(async () => (await app.driver.findElements(By.css(DIALOG))).length === 0, 5000);

      // The latest score counts, not the best.
      await op.addScore("10", "Ada");
      await op.waitRows(PREVIEW, ["title:High Scores", "entry:Bo|50", "entry:Ada|10", ...Array(8).fill("empty:")], "Ada's latest score");

      // A roster allowing only Bo, bound to the game.
      await op.nav("Rosters");
      await op.create("Create New Roster");
      await op.type("name", "Only Bo");
      await op.button("Lets' Go!");
      await op.find(byText("All non-banned players allowed."));
      await op.choose('[data-section="allow"]', "Bo");
      await op.find(By.xpath(`//*[@data-section="allow"]//span[normalize-space(.)="Bo"]`));
      assert.deepEqual(await op.options('[data-section="deny"]'), ["Ada"]);
      await app.screenshot("roster-view");

      await op.nav("Games");
      await op.open("Pinball");
      await op.button("Options");
      await op.click(By.xpath('//*[@role="menuitem"][normalize-space(.)="Edit"]'));
      await op.choose(DIALOG, "Only Bo");
      await op.button("Edit");
      await op.find(byText("Update Player Score", "h3"));
      await op.waitRows(PREVIEW, ["title:High Scores", "entry:Bo|50", ...Array(9).fill("empty:")], "only Bo on the board");
      assert.deepEqual(await op.options('[data-testid="score-entry"]'), ["Bo"]);

      // Colours from the layout editor reach the table's pixels.
      await op.tab("Layout");
      await op.find(byText("Pinball Layout & Styles"));
      await op.type("data.colors.background", "#204080");
      await op.type("data.colors.text", "#fff8e0");
      await op.type("data.colors.tableHeader", "#102040");
      await op.type("data.colors.tableAlt", "#2a5298");
      await op.type("data.colors.primary", "#ffd24a");
      await op.type("data.colors.secondary", "#ffffff");
      // The picker of a colour the table does not use: opaque picks give six digits, half-transparent ones eight.
      const tertiary = 'input[name="data.colors.tertiary"]';
      await app.driver.executeScript((sel) => document.querySelector(sel).scrollIntoView({ block: "center" }), tertiary);
      await op.click(By.xpath('//input[@name="data.colors.tertiary"]/following-sibling::*//button[@aria-label="Pick a colour"]'));
      const saturation = await op.find(By.css(".react-colorful__saturation"));
      await app.driver.actions().move({ origin: saturation, x: 30, y: -20 }).press().release().perform();
      const value = () => app.driver.executeScript((sel) => document.querySelector(sel).value, tertiary);
      await app.driver.wait(async () => /^#[0-9a-f]{6}$/.test(await value()), 5000);
      const alpha = await op.find(By.css(".react-colorful__alpha"));
      await app.driver.actions().move({ origin: alpha, x: 0, y: 0 }).press().release().perform();
      await app.driver.wait(async () => /^#[0-9a-f]{6}[0-9a-f]{2}$/.test(await value()), 5000);
      const alphaHex = parseInt((await value()).slice(7), 16);
      assert.ok(Math.abs(alphaHex - 128) <= 8, `opacity near half: ${await value()}`);
      await app.screenshot("color-picker");
      await app.driver.actions().sendKeys(Key.ESCAPE).perform();
      await app.driver.wait(async () => (await app.driver.findElements(By.css(".react-colorful"))).length === 0, 5000);
      await app.screenshot("layout-editor");
      await op.button("Edit");
      await op.find(By.xpath('//button[normalize-space(.)="Edit"]'));

      // Three rows from the display configuration.
      await op.tab("Config");
      await op.find(byText("Pinball Table Display Configuration"));
      await op.type("data.displays[0].title", "Champions");
      await op.type("data.displays[0].rows", "3");
      await app.screenshot("config-editor");
      await op.button("Edit");
      await op.find(By.xpath('//button[normalize-space(.)="Edit"]'));

      await op.tab("Launch");
      await op.waitRows(PREVIEW, ["title:Champions", "entry:Bo|50", "empty:", "empty:"], "three rows");
      const table = await op.find(By.css(`${PREVIEW} [data-testid="high-score-table"]`));
      const rect = await table.getRect();
      const shot = readPng(readFileSync(await app.screenshot("styled-preview")));
      // Four bands of equal height: the title, then rows 0 to 2, read left of
      // the text. Row 1 has no colour of its own and shows the background.
      const band = (n) => shot.at(Math.round(rect.x + 12), Math.round(rect.y + (rect.height * (n + 0.5)) / 4));
      assert.deepEqual([band(0), band(1), band(2), band(3)], [[0x10, 0x20, 0x40], [0x2a, 0x52, 0x98], [0x20, 0x40, 0x80], [0x2a, 0x52, 0x98]]);

      await op.button("Preview");
      await op.waitRows(DIALOG, ["title:Champions", "entry:Bo|50", "empty:", "empty:"], "three rows in the dialog");
      await app.screenshot("styled-board");
      await app.driver.actions().sendKeys(Key.ESCAPE).perform();
      await app.driver.wait(async () => (await app.driver.findElements(By.css(DIALOG))).length === 0, 5000);

      // Undo takes back exactly the last score, and says which.
      await op.addScore("70", "Bo");
      await op.waitRows(PREVIEW, ["title:Champions", "entry:Bo|70", "empty:", "empty:"], "Bo's new score");
      await op.button("Undo add 70 for Bo");
      await op.waitRows(PREVIEW, ["title:Champions", "entry:Bo|50", "empty:", "empty:"], "after undo");
      await app.driver.wait(async () => (await app.driver.findElements(byText("70 for Bo", "span"))).length === 0, 5000);
    } catch (failure) {
      await app.screenshot("boards-failure").catch(() => {});
      throw failure;
    } finally {
      await app.stop();
    }
  });

  it("a styled board of several players fills the window in the display dialog", { timeout: 120_000 }, async () => {
    const app = await App.start(display);
    try {
      const op = new Operator(app);
      await op.find(byText("Game Tables & Displays"));
      const sql = async (query, values) => {
        const result = await app.invoke("plugin:sql|execute", { db: "sqlite:scorin.db", query, values });
        assert.ok(result.ok, JSON.stringify(result));
      };
      const names = ["Ada", "Bo", "Cyra", "Dax", "Elin", "Fenn", "Gus"];
      const amounts = [98200, 87650, 120400, 64300, 101100, 75900, 55000];
      const game = "132633958809700000";
      await sql("insert into games (snowflake, name, description, data) values (?, ?, ?, ?)", [game, "Galaxy Pinball", "Arcade hall", {
        category: "table",
        units: ["points"],
        colors: { background: "#0b1026", text: "#f5f1e3", primary: "#ffcc33", secondary: "#8fd3ff", tableHeader: "#1b2450", tableRow: "#131a3a", tableAlt: "#0f1530" },
        displays: [{ title: "Galaxy Pinball • Hall of Fame", rows: "8" }],
      }]);
      for (const [i, name] of names.entries()) {
        const player = `13263395880980000${i}`;
        await sql("insert into players (snowflake, name, data) values (?, ?, ?)", [player, name, { bio: "" }]);
        await sql("insert into scores (snowflake, player, game, unit, amount) values (?, ?, ?, ?, ?)", [`13263395880990000${i}`, player, game, "points", amounts[i]]);
      }
      await op.nav("Players");
      await op.nav("Games");
      await op.open("Galaxy Pinball");
      await op.find(byText("Update Player Points", "h3"));
      await op.button("Preview");
      const ranked = names.map((n, i) => [n, amounts[i]]).sort((a, b) => b[1] - a[1]).map(([n, a]) => `entry:${n}|${a}`);
      await op.waitRows(DIALOG, ["title:Galaxy Pinball • Hall of Fame", ...ranked, "empty:"], "the ranked board");
      const shot = await app.screenshot("styled-board-full");
      if (process.env.SCORINDA_DOCS_SHOTS) {
        mkdirSync(join(repo, "docs"), { recursive: true });
        copyFileSync(shot, join(repo, "docs", "board.png"));
      }
    } catch (failure) {
      await app.screenshot("boards-failure").catch(() => {});
      throw failure;
    } finally {
      await app.stop();
    }
  });
});

import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By, Key, until } from "selenium-webdriver";
import { App, Display } from "./harness.mjs";

// Every score correctable, bans that hold, best or latest per game: the real
// program, driven by clicks and key strokes in its own windows.

let display;
before(async () => {
  display = await Display.start();
});
after(async () => {
  await display?.stop();
});

const literal = (text) => (text.includes("'") ? `"${text}"` : `'${text}'`);
const byText = (text, tag = "*") => By.xpath(`//${tag}[normalize-space(.)=${literal(text)}]`);
const PREVIEW = '[data-testid="display-preview"]';
const LIST = '[data-testid="game-scores"]';

const GAME = "132633958809700000";
const LEAGUE = "132633958809700001";
const PLAYERS = {
  Ada: "132633958809800001",
  "Ève Dubois": "132633958809800002",
  "Łukasz Nowak": "132633958809800003",
  Bo: "132633958809800004",
  "Steven Reyes": "132633958809800005",
  "Maximilian Alexander von Hohenberg-Schillingsfürst": "132633958809800006",
};
// The open picker's list (drawn at the top of the page, outside any scrolling box).
const OPTIONS = '[role="listbox"]:not([hidden]) [role="option"]';

function operator(app) {
  const driver = app.driver;
  const find = (locator) =>
    driver.wait(async () => {
      const [element] = await driver.findElements(locator);
      return element && (await element.isDisplayed().catch(() => false)) ? element : null;
    }, 10000, `not shown: ${locator}`);
  const click = async (locator) => {
    await app.waitFor(async () => (await find(locator)).click().then(() => true, () => false), "a click to land");
  };
  /** The preview board's entry rows as "name|score". */
  const board = () =>
    driver.executeScript((sel) => {
      const table = document.querySelector(`${sel} [data-testid="high-score-table"]`);
      return table ? [...table.querySelectorAll('[data-row="entry"]')].map((row) => [...row.children].map((c) => c.textContent).join("|")) : null;
    }, PREVIEW);
  /** The score list's rows as "place name amount unit". */
  const listed = () =>
    driver.executeScript((sel) => {
      const cells = (row, name) => row.querySelector(`[data-cell="${name}"]`)?.textContent ?? "";
      return [...document.querySelectorAll(`${sel} [role="listitem"]`)].map((row) => ["place", "player", "amount", "unit"].map((c) => cells(row, c)).join(" "));
    }, LIST);
  const until = async (read, expected, what) => {
    let last;
    try {
      await driver.wait(async () => JSON.stringify((last = await read())) === JSON.stringify(expected), 15000);
    } catch {
      assert.deepEqual(last, expected, what);
    }
  };
  const tab = (label) => click(By.xpath(`//*[@role="tab"][.//*[normalize-space(.)=${literal(label)}]]`));
  const nav = (label) => click(By.css(`nav [aria-label="${label}"]`));
  return { driver, find, click, board, listed, until, tab, nav };
}

describe("scores", () => {
  it("bans hold on board and entry; best or latest per game; older scores corrected and deleted with the board following; a player's scores", { timeout: 300_000 }, async () => {
    const app = await App.start(display);
    try {
      const op = operator(app);
      await op.find(byText("Game Tables & Displays"));
      const sql = async (query, values = []) => {
        const result = await app.invoke("plugin:sql|execute", { db: "sqlite:scorin.db", query, values });
        assert.ok(result.ok, JSON.stringify(result));
      };
      for (const [name, snowflake] of Object.entries(PLAYERS)) await sql("insert into players (snowflake, name, data) values (?, ?, ?)", [snowflake, name, { bio: "" }]);
      // Bo is banned; the participants list is empty, so everyone else may play.
      await sql("insert into rosters (snowflake, name, description, allow, deny, opt_in, opt_out) values (?, 'League', '', '[]', ?, '[]', '[]')", [LEAGUE, JSON.stringify([PLAYERS.Bo])]);
      await sql("insert into games (snowflake, name, description, data, roster) values (?, 'Pinball', '', ?, ?)", [GAME, { category: "table", units: ["points"] }, LEAGUE]);
      const entries = [["Ada", 100], ["Ève Dubois", 80], ["Bo", 999], ["Ada", 50], ["Łukasz Nowak", 70]];
      for (const [i, [name, amount]] of entries.entries()) {
        await sql("insert into scores (snowflake, player, game, unit, amount) values (?, ?, ?, 'points', ?)", [`13263395880990000${i}`, PLAYERS[name], GAME, amount]);
      }
      await op.nav("Players");
      await op.nav("Games");
      await op.click(byText("Pinball", "h3"));
      await op.find(byText("Update Player Points", "h3"));

      // Latest counts by default; Bo's 999 is on no board and Bo is not offered.
      await op.until(op.board, ["Ève Dubois|80", "Łukasz Nowak|70", "Ada|50"], "the latest scores, without the banned player");
      // The picker lists the players it offers once opened with the arrow key.
      const picker = await op.find(By.css('[data-testid="score-entry"] [role="combobox"]'));
      await picker.sendKeys(Key.ARROW_DOWN);
      await op.find(By.css(OPTIONS));
      const options = await op.driver.executeScript((sel) => [...document.querySelectorAll(sel)].map((o) => o.textContent.trim()), OPTIONS);
      assert.ok(options.includes("Ada") && !options.includes("Bo"), `the list offers ${options}`);
      await op.driver.actions().sendKeys(Key.ESCAPE).perform();
      // Bo is found, and said to be banned rather than missing; nothing is stored.
      const entryAmount = await op.find(By.css('[data-testid="score-entry"] input[name="amount"]'));
      await entryAmount.click();
      await op.driver.actions().sendKeys("500", Key.TAB, "bo", Key.ENTER).perform();
      await op.find(byText("Bo is banned from this game", "p"));
      await app.screenshot("score-entry-banned");
      const count = async () => (await app.invoke("plugin:sql|select", { db: "sqlite:scorin.db", query: "select count(*) as n from scores", values: [] })).ok[0].n;
      assert.equal(await count(), entries.length);

      // Rank by best: the board follows at once, and the choice is stored in the game.
      await op.tab("Config");
      await op.click(By.xpath('//label[normalize-space(.)="Best score"]'));
      await app.waitFor(async () => {
        const rows = (await app.invoke("plugin:sql|select", { db: "sqlite:scorin.db", query: "select json_extract(data, '$.rank') as rank from games", values: [] })).ok;
        return rows?.[0]?.rank === "best";
      }, "the rule stored");
      await app.screenshot("config-rank-by");
      await op.tab("Launch");
      await op.until(op.board, ["Ada|100", "Ève Dubois|80", "Łukasz Nowak|70"], "best scores");

      // The score list: every score, newest first, with its place under the rule.
      await op.tab("Scores");
      await op.until(op.listed, ["#3 Łukasz Nowak 70 points", "— Ada 50 points", "— Bo 999 points", "#2 Ève Dubois 80 points", "#1 Ada 100 points"], "the score list by best");
      await app.screenshot("score-list");

      // Correct Ada's older 100 to 40 by keyboard: her 50 counts now.
      await op.click(By.xpath(`//button[@aria-label="Change 100 for Ada"]`));
      const amount = await op.find(By.css(`${LIST} input[aria-label="Amount"]`));
      await amount.sendKeys("40");
      await app.screenshot("score-list-change");
      await amount.sendKeys(Key.ENTER);
      await op.until(op.listed, ["#2 Łukasz Nowak 70 points", "#3 Ada 50 points", "— Bo 999 points", "#1 Ève Dubois 80 points", "— Ada 40 points"], "after the correction");
      await op.find(byText("Changed to 40 for Ada."));
      // Move Ève's 80 to Łukasz, then delete Łukasz's 70. Taking up another score ends the message.
      await op.click(By.xpath(`//button[@aria-label="Change 80 for Ève Dubois"]`));
      await op.driver.wait(async () => (await op.driver.findElements(byText("Changed to 40 for Ada."))).length === 0, 5000);
      const player = await op.find(By.css(`${LIST} [role="listitem"] [role="combobox"]`));
      assert.equal(await player.getAttribute("value"), "Ève Dubois");
      await player.click();
      await player.sendKeys("luk");
      await op.find(By.css(OPTIONS));
      await app.screenshot("score-list-change-player");
      await op.click(By.xpath(`//form//button[normalize-space(.)="Save"]`));
      await op.until(op.listed, ["— Łukasz Nowak 70 points", "#2 Ada 50 points", "— Bo 999 points", "#1 Łukasz Nowak 80 points", "— Ada 40 points"], "after moving the score");
      await op.click(By.xpath(`//button[@aria-label="Delete 70 for Łukasz Nowak"]`));
      await op.click(By.xpath(`//*[@role="listitem"]//button[normalize-space(.)="Delete"]`));
      await op.find(byText("Deleted 70 for Łukasz Nowak."));
      await op.until(op.listed, ["#2 Ada 50 points", "— Bo 999 points", "#1 Łukasz Nowak 80 points", "— Ada 40 points"], "after the delete");
      await op.tab("Launch");
      await op.until(op.board, ["Łukasz Nowak|80", "Ada|50"], "the board follows the corrections");

      // Back to latest: Ada's newest (50) and Łukasz's only score.
      await op.tab("Config");
      await op.click(By.xpath('//label[normalize-space(.)="Latest score"]'));
      await op.tab("Launch");
      await op.until(op.board, ["Łukasz Nowak|80", "Ada|50"], "latest after the corrections");
      await op.tab("Scores");
      // At an operator's speed: click "Change" and type the new amount straight away.
      const change = await op.find(By.xpath(`//button[@aria-label="Change 50 for Ada"]`));
      await op.driver.actions().click(change).sendKeys("90", Key.ENTER).perform();
      await op.tab("Launch");
      await op.until(op.board, ["Ada|90", "Łukasz Nowak|80"], "latest after changing the newest score");

      // Ada's own view: her scores per game, leading to the game's list of her scores.
      await op.nav("Players");
      await op.click(By.xpath('//h4[normalize-space(.)="Ada"]'));
      await op.find(By.css('[data-testid="player-scores"] tbody tr'));
      const summary = await op.driver.executeScript(() => [...document.querySelectorAll('[data-testid="player-scores"] tbody tr')].map((tr) => [...tr.cells].map((td) => td.textContent.trim()).join("|")));
      assert.deepEqual(summary, ["Pinball|90 points|90|2"]);
      await op.find(byText("Deleting this player keeps these scores stored, but they leave every board."));
      await app.screenshot("player-scores");
      await op.click(By.xpath('//*[@data-testid="player-scores"]//button[normalize-space(.)="Pinball"]'));
      await op.until(op.listed, ["#1 Ada 90 points", "— Ada 40 points"], "the game's list filtered to Ada");
      const filter = await op.find(By.css(`${LIST} [role="combobox"]`));
      assert.equal(await filter.getAttribute("value"), "Ada");
      // The filter is the picker: "eve" starts Ève's name and sits inside Steven's; Enter takes Ève.
      await filter.click();
      await filter.sendKeys("eve");
      await op.find(By.css(OPTIONS));
      await app.screenshot("score-list-filter");
      await filter.sendKeys(Key.ENTER);
      await op.until(op.listed, [], "Ève's scores (all moved to Łukasz)");
      await op.find(byText("No scores yet."));
      // A 50-character name, found by a word inside it, fills the field.
      await op.driver.actions().keyDown(Key.CONTROL).sendKeys("a").keyUp(Key.CONTROL).sendKeys("schill", Key.ENTER).perform();
      await op.driver.wait(async () => (await filter.getAttribute("value")) === "Maximilian Alexander von Hohenberg-Schillingsfürst", 5000);
      await app.screenshot("score-list-filter-long-name");
      await op.click(byText("All players", "button"));
      await op.until(op.listed, ["#1 Ada 90 points", "— Bo 999 points", "#2 Łukasz Nowak 80 points", "— Ada 40 points"], "every score again");

      // Bo's own view names the roster that bans him and the game it governs.
      await op.nav("Players");
      await op.click(By.xpath('//h4[normalize-space(.)="Bo"]'));
      await op.find(By.xpath('//*[@data-section="Banned in Games"]//button[normalize-space(.)="Pinball"]'));
      await op.find(By.xpath('//*[@data-section="Banned in Rosters"]//button[normalize-space(.)="League"]'));
      await app.screenshot("player-banned-in");

      // Deleting Ada: the dialog counts her scores; they stay stored and leave the board.
      await op.nav("Players");
      await op.click(By.xpath('//h4[normalize-space(.)="Ada"]'));
      await op.click(By.xpath('//button[normalize-space(.)="Options"]'));
      await op.click(By.xpath('//*[@role="menuitem"][normalize-space(.)="Delete"]'));
      await op.find(byText("This player has 2 scores. They stay stored but leave every board."));
      await app.screenshot("delete-player");
      const name = await op.find(By.css('[role="dialog"] input[name="name"]'));
      await name.sendKeys("Ada");
      await op.click(By.xpath('//button[normalize-space(.)="Confirm"]'));
      await op.driver.wait(async () => (await op.driver.findElements(By.css('[role="dialog"]'))).length === 0, 10000);
      const stored = await app.invoke("plugin:sql|select", { db: "sqlite:scorin.db", query: "select count(*) as n from scores where player = ?", values: [PLAYERS.Ada] });
      assert.deepEqual(stored.ok, [{ n: 2 }]);
      await op.nav("Games");
      await op.click(byText("Pinball", "h3"));
      await op.until(op.board, ["Łukasz Nowak|80"], "the deleted player's scores leave the board");
    } catch (failure) {
      await app.screenshot("scores-failure").catch(() => {});
      throw failure;
    } finally {
      await app.stop();
    }
  });

  it("a game of 20 000 scores: its Scores tab opens at the newest, with places, and scrolls to the oldest", { timeout: 300_000 }, async () => {
    const app = await App.start(display);
    try {
      const op = operator(app);
      await op.find(byText("Game Tables & Displays"));
      const sql = async (query, values = []) => {
        const result = await app.invoke("plugin:sql|execute", { db: "sqlite:scorin.db", query, values });
        assert.ok(result.ok, JSON.stringify(result));
      };
      const LONG = "Maximilian Alexander von Hohenberg-Schillingsfürst";
      for (const name of [LONG, "Ève Dubois"]) await sql("insert into players (snowflake, name, data) values (?, ?, ?)", [PLAYERS[name], name, { bio: "" }]);
      await sql("insert into games (snowflake, name, description, data) values (?, 'Flipper Öl', '', ?)", [GAME, { category: "table", units: ["points"], rank: "best" }]);
      // Scores 1..20 000, the long name's and Ève's in turn; the oldest, 1, is Ève's.
      await sql(
        "insert into scores (snowflake, player, game, unit, amount) with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000) select '9' || printf('%017d', i), case i % 2 when 0 then ? else ? end, ?, 'points', i from n",
        [PLAYERS[LONG], PLAYERS["Ève Dubois"], GAME],
      );
      await op.nav("Players");
      await op.nav("Games");
      await op.click(byText("Flipper Öl", "h3"));
      await op.find(byText("Update Player Points", "h3"));
      await op.tab("Scores");
      const first = async () => (await op.listed()).slice(0, 2);
      await op.until(first, [`#1 ${LONG} 20000 points`, "#2 Ève Dubois 19999 points"], "the newest scores first");
      await op.find(byText("20000 scores · the board ranks by each player's best score", "p"));
      await app.screenshot("score-list-20000");
      await op.driver.executeScript((sel) => {
        const list = document.querySelector(`${sel} [role="list"]`).parentElement;
        list.scrollTop = list.scrollHeight;
      }, LIST);
      const last = async () => (await op.listed()).at(-1);
      await op.until(last, "— Ève Dubois 1 points", "the oldest score last");
      await app.screenshot("score-list-20000-end");
    } catch (failure) {
      await app.screenshot("scores-large-failure").catch(() => {});
      throw failure;
    } finally {
      await app.stop();
    }
  });
});

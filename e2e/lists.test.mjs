import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import { App, Display } from "./harness.mjs";

// Long lists as an operator meets them after a season: every record reachable, search from the
// keyboard, Tab through the cards in order while only the rows near the view are drawn.
const limit = { timeout: 180_000 };
const db = "sqlite:scorin.db";
const GAMES = 1200;

let display;
before(async () => {
  display = await Display.start();
});
after(async () => {
  await display?.stop();
});

async function execute(app, query) {
  const result = await app.invoke("plugin:sql|execute", { db, query, values: [] });
  assert.ok(result.ok, JSON.stringify(result));
}

const header = (app) => app.driver.executeScript(() => document.querySelector("header h1, h1")?.textContent);
const rows = (app) =>
  app.driver.executeScript(() =>
    Array.from(document.querySelectorAll('[role="list"] > li'), (li) => ({
      pos: Number(li.getAttribute("aria-posinset")),
      size: Number(li.getAttribute("aria-setsize")),
      name: (li.querySelector("h4") ?? li.querySelector("h3"))?.textContent,
    })),
  );
// The place in the list of the card that has the keyboard focus.
const focusedPlace = (app) =>
  app.driver.executeScript(() => Number(document.activeElement?.closest("li[aria-posinset]")?.getAttribute("aria-posinset") ?? 0));

async function showList(app, navLabel, title) {
  // Away and back, so the list loads what the statements stored.
  await app.driver.findElement(By.css('nav [aria-label="Rosters"]')).click();
  await app.driver.findElement(By.css(`nav [aria-label="${navLabel}"]`)).click();
  await app.waitFor(async () => (await rows(app)).length > 0 && (await app.driver.getPageSource()).includes(title), `the ${title} list`);
}

describe("long lists", () => {
  it("finds and opens the last of 1200 games from the keyboard, and Tabs through the cards in order", limit, async () => {
    const app = await App.start(display);
    try {
      await app.waitFor(async () => (await app.driver.getPageSource()).includes("Game Tables &amp; Displays"), "the games list");
      await execute(
        app,
        `with recursive n(i) as (select 1 union all select i + 1 from n where i < ${GAMES}) ` +
          "insert into games (snowflake, name, description, data) select 170000000000000000 + i, " +
          "printf('Season Game %04d', i), case when i = 1200 then 'Finale à Łódź' else 'League night' end, " +
          `'{"category":"table","units":["score"]}' from n`,
      );
      await showList(app, "Games", "Game Tables");
      const first = await rows(app);
      assert.equal(first[0].name, "Season Game 0001");
      assert.ok(first.every((row) => row.size === GAMES), "every drawn card tells the whole list's size");
      assert.ok(first.length < 40, `only the cards near the view are drawn (${first.length})`);

      // "/" puts the cursor in the search; typing narrows the list as the keys come.
      await app.driver.actions().sendKeys("/").perform();
      await app.driver.actions().sendKeys("lodz").perform();
      await app.waitFor(async () => {
        const found = await rows(app);
        return found.length === 1 && found[0].name === "Season Game 1200" && found[0].size === 1;
      }, "the search to find the last game by its description");
      await app.driver.findElement(By.xpath("//h3[normalize-space(.)='Season Game 1200']")).click();
      await app.waitFor(async () => (await header(app)) === "Season Game 1200", "the last game opened");

      // Back to the list; Escape empties the search and Tab walks the cards in list order past
      // the first screenful, each the next in aria-posinset.
      await app.driver.findElement(By.css('nav [aria-label="Games"]')).click();
      await app.waitFor(async () => (await rows(app)).length > 1, "the games list again");
      const search = await app.driver.findElement(By.css('input[type="search"]'));
      await search.click();
      await search.sendKeys("game");
      await app.waitFor(async () => (await rows(app))[0]?.size === GAMES, "every game matching");
      await search.sendKeys(Key.ESCAPE);
      assert.equal(await search.getAttribute("value"), "");
      await search.sendKeys(Key.TAB);
      assert.equal(await focusedPlace(app), 1);
      const TABS = 20;
      // At an operator's pace: each key a separate stroke.
      for (let i = 0; i < TABS; i++) await app.driver.actions().sendKeys(Key.TAB).perform();
      assert.equal(await focusedPlace(app), 1 + TABS);
      await app.driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB, Key.TAB).keyUp(Key.SHIFT).perform();
      assert.equal(await focusedPlace(app), TABS - 1);
      await app.driver.actions().sendKeys(Key.ENTER).perform();
      await app.waitFor(async () => (await header(app)) === `Season Game ${String(TABS - 1).padStart(4, "0")}`, "the focused game opened");
    } finally {
      await app.stop();
    }
  });

  it("takes keys typed the moment a list is switched to into its search", limit, async () => {
    const app = await App.start(display);
    try {
      await app.waitFor(async () => (await app.driver.getPageSource()).includes("Game Tables &amp; Displays"), "the games list");
      await execute(
        app,
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 1000) " +
          "insert into players (snowflake, name, data) select 180000000000000000 + i, printf('Player %04d', i), '{}' from n",
      );
      await execute(app, "insert into players (snowflake, name, data) values ('180000000000009999', 'Ève Lâm', '{}'), ('180000000000009998', 'Maximilian Alexander von Hohenberg-Schillingsfürst', '{}')");
      await showList(app, "Players", "Players");
      await app.driver.findElement(By.css('nav [aria-label="Games"]')).click();
      await app.waitFor(async () => (await app.driver.getPageSource()).includes("Game Tables"), "the games list again");
      // The click on Players and the keys in one go: the list is still loading when they come.
      const players = await app.driver.findElement(By.css('nav [aria-label="Players"]'));
      await app.driver.actions().click(players).keyDown(Key.CONTROL).sendKeys("f").keyUp(Key.CONTROL).sendKeys("eve").perform();
      await app.waitFor(async () => (await rows(app)).map((row) => row.name).join() === "Ève Lâm", "the search to find Ève");
      assert.equal(await app.driver.executeScript(() => document.querySelector('input[type="search"]').value), "eve");
    } finally {
      await app.stop();
    }
  });

  it("searches players ignoring case and accents, the letter headings following the names found", limit, async () => {
    const app = await App.start(display);
    try {
      await app.waitFor(async () => (await app.driver.getPageSource()).includes("Game Tables &amp; Displays"), "the games list");
      const names = ["Łukasz Nowak", "Ève Dubois", "Çağla Yılmaz", "Tom Müller", "Maximilian Alexander von Hohenberg-Schillingsfürst", "eve martin", "Lucas Ng"];
      await execute(
        app,
        "insert into players (snowflake, name, data) values " +
          names.map((name, i) => `('18000000000000000${i}', '${name}', '{"bio":""}')`).join(", "),
      );
      await showList(app, "Players", "Players");
      await app.driver.actions().keyDown(Key.CONTROL).sendKeys("f").keyUp(Key.CONTROL).perform();
      await app.driver.actions().sendKeys("EVE").perform();
      await app.waitFor(async () => (await rows(app)).length === 2, "two players named Eve");
      const headings = () => app.driver.executeScript(() => Array.from(document.querySelectorAll('[role="list"] h3'), (h) => h.textContent));
      // Listed and headed as search folds names: both under one "E", in folded order.
      assert.deepEqual((await rows(app)).map((row) => row.name), ["Ève Dubois", "eve martin"]);
      assert.deepEqual(await headings(), ["E"]);
      await app.screenshot("players-search-eve");

      await app.driver.actions().sendKeys(Key.ESCAPE, "lu").perform();
      await app.waitFor(async () => (await rows(app)).length === 2, "Lucas and Łukasz");
      assert.deepEqual((await rows(app)).map((row) => row.name), ["Lucas Ng", "Łukasz Nowak"]);
      assert.deepEqual(await headings(), ["L"]);
      await app.screenshot("players-search-lu");
    } finally {
      await app.stop();
    }
  });
});

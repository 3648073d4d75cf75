import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import { App, Display } from "./harness.mjs";

// The controller screens as an operator uses them: visible texts and the
// fields' name attributes only.
const limit = { timeout: 120_000 };
const db = "sqlite:scorin.db";
const BANNER = "SCORINDA • High Scores Made Easy!";

let display;
before(async () => {
  display = await Display.start();
});
after(async () => {
  await display?.stop();
});

async function withApp(fn) {
  const app = await App.start(display);
  try {
    await fn(app, screen(app));
  } finally {
    await app.stop();
  }
}

const literal = (text) => (text.includes("'") ? `"${text}"` : `'${text}'`);

function screen(app) {
  const { driver } = app;
  const textPath = (text) => By.xpath(`//*[normalize-space(text())=${literal(text)}]`);
  const shown = async (text) => {
    let found = [];
    try {
      found = await driver.findElements(textPath(text));
    } catch {
      return undefined; // the list was redrawn while we looked: the caller asks again
    }
    for (const element of found) {
      try {
        if (await element.isDisplayed()) return element;
      } catch {
        // replaced while we looked
      }
    }
    return undefined;
  };
  const s = {
    select: async (query, values = []) => (await app.invoke("plugin:sql|select", { db, query, values })).ok,
    execute: (query, values = []) => app.invoke("plugin:sql|execute", { db, query, values }),
    shown,
    waitShown: (text) => app.waitFor(() => shown(text), `"${text}" on screen`),
    waitGone: (text) => app.waitFor(async () => !(await shown(text)), `"${text}" to go away`),
    click: async (text) => (await s.waitShown(text)).click(),
    field: (name) => app.waitFor(async () => (await driver.findElements(By.css(`[role=dialog] input[name="${name}"]`)))[0], `field ${name}`),
    // Replaces a field's text the way an operator does: select all, type.
    type: async (name, text) => {
      const field = await s.field(name);
      await field.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
      if (text) await field.sendKeys(text);
      return field;
    },
    submit: async (name, text) => (await s.type(name, text)).sendKeys(Key.ENTER),
    title: () => app.headerTitle(),
    waitTitle: (title) => app.waitFor(async () => (await s.title()) === title, `header "${title}"`),
    dialogOpen: async () => (await driver.findElements(By.css("[role=dialog]"))).length > 0,
    menu: async (item) => {
      await s.click("Options");
      await s.click(item);
    },
  };
  return s;
}

// One row per record kind: the road through create, rename and delete is the same.
const KINDS = [
  { kind: "game", table: "games", rail: "Games", list: "Game Tables & Displays", create: "Create New Game", message: "Please supply a game name.", titles: ["Create Game", "Edit Game", "Delete Game"] },
  { kind: "player", table: "players", rail: "Players", list: "Players", create: "Create New Player", message: "Please supply a player name.", titles: ["Create Player", "Edit Player", "Delete Player"] },
  { kind: "roster", table: "rosters", rail: "Rosters", list: "Rosters", create: "Create New Roster", message: "Please supply a roster name.", titles: ["Create Roster", "Edit Roster", "Delete Roster"] },
];

describe("records through the screens", () => {
  for (const k of KINDS) {
    it(`a ${k.kind}: refused short name, create, rename through Options, exact-name delete`, limit, () =>
      withApp(async (app, s) => {
        await s.click(k.rail);
        await s.waitShown(k.list);
        await s.waitShown("No items to display");
        // A click that lands while the list is being redrawn is lost: click until the dialog is up.
        await app.waitFor(async () => {
          if (await s.shown(k.titles[0])) return true;
          await (await s.shown(k.create))?.click().catch(() => {});
          return false;
        }, `the "${k.titles[0]}" dialog`);
        // The form's code may still be arriving (it loads after the first screen): once it is in, the
        // first field has the focus.
        await app.waitFor(
          async () => (await (await app.driver.switchTo().activeElement()).getAttribute("name")) === "name",
          "the first field to have the focus",
        );

        await s.submit("name", "Pi");
        await s.waitShown(k.message);
        if (k.kind === "game") await app.screenshot("form-validation");
        assert.deepEqual(await s.select(`select name from ${k.table}`), []);

        await s.submit("name", "Pin");
        await s.waitTitle("Pin");
        // The header may show the new record a moment before the dialog has gone.
        await app.waitFor(async () => !(await s.dialogOpen()), "the dialog to close");
        assert.deepEqual((await s.select(`select name from ${k.table}`)).map((r) => r.name), ["Pin"]);

        await s.menu("Edit");
        await s.waitShown(k.titles[1]);
        assert.equal(await (await s.field("name")).getAttribute("value"), "Pin");
        await s.submit("name", "Pinball");
        await s.waitTitle("Pinball");
        await app.waitFor(async () => !(await s.dialogOpen()), "the dialog to close");
        assert.deepEqual((await s.select(`select name from ${k.table}`)).map((r) => r.name), ["Pinball"]);

        await s.menu("Delete");
        await s.waitShown(k.titles[2]);
        await s.submit("name", "pinball");
        await s.waitShown('Invalid literal value, expected "Pinball"');
        assert.equal((await s.select(`select name from ${k.table}`)).length, 1);
        await s.submit("name", "Pinball");
        await s.waitShown(k.list);
        await s.waitShown("No items to display");
        assert.equal(await s.title(), BANNER);
        assert.deepEqual(await s.select(`select name from ${k.table}`), []);
      }));
  }
});

describe("game roster choice", () => {
  it('stores no roster for "All Players", the roster for a chosen one, and none again', limit, () =>
    withApp(async (app, s) => {
      await s.waitShown("No items to display");
      await s.execute("insert into rosters (snowflake, name, description, allow, deny) values (?, ?, ?, ?, ?)", [
        "430000000000000001",
        "Regulars",
        "",
        "[]",
        "[]",
      ]);
      await s.click("Create New Game");
      await s.waitShown("All Players");
      await s.submit("name", "Pinball");
      await s.waitTitle("Pinball");
      const roster = async () => (await s.select("select roster from games"))[0].roster;
      assert.equal(await roster(), null);

      const choose = async (label) => {
        await (await app.driver.findElement(By.css('[role=dialog] [aria-label="items"]'))).click();
        await (await app.waitFor(async () => (await app.driver.findElements(By.xpath(`//*[@role="option"][.//*[normalize-space(text())=${literal(label)}]]`)))[0], label)).click();
      };
      for (const [label, stored] of [
        ["Regulars", "430000000000000001"],
        ["All Players", null],
      ]) {
        await s.menu("Edit");
        await s.waitShown("Edit Game");
        await choose(label);
        await s.click("Edit");
        await app.waitFor(async () => !(await s.dialogOpen()), "the dialog to close");
        assert.equal(await roster(), stored);
      }
    }));
});

describe("dialog", () => {
  it("shows a store failure in the footer and under the name, and stays open", limit, () =>
    withApp(async (app, s) => {
      await s.waitShown("No items to display");
      await s.click("Create New Game");
      await s.field("name");
      // With the dialog up: the change announcement makes the list behind it reload, and fail, too.
      await s.execute("drop table games");
      await s.submit("name", "Pinball");
      await s.waitShown("Error: Failed to process game");
      assert.ok(await s.shown("Create Game"));
      assert.ok(await s.shown("Failed to process game"));
      assert.equal(await s.dialogOpen(), true);
    }));

  it("closes on Escape and reloads the lists", limit, () =>
    withApp(async (app, s) => {
      await s.waitShown("No items to display");
      await s.click("Create New Game");
      await s.field("name");
      // Stored behind the screen's back: only a reload shows it.
      await s.execute("insert into games (snowflake, name, description, data) values (?, ?, ?, ?)", ["430000000000000002", "Galaga", "", "{}"]);
      await (await app.driver.switchTo().activeElement()).sendKeys(Key.ESCAPE);
      await app.waitFor(async () => !(await s.dialogOpen()), "the dialog to close");
      await s.waitShown("Galaga");
      assert.equal(await s.title(), BANNER);
    }));
});

describe("screens", () => {
  it("games list, a game's view and players with avatars", limit, () =>
    withApp(async (app, s) => {
      await s.waitShown("No items to display");
      const games = [
        ["Pinball", "The classic table, three balls", null],
        ["Galaga", "Arcade cabinet by the door", "430000000000000010"],
        ["Darts", "", null],
      ];
      await s.execute("insert into rosters (snowflake, name, description, allow, deny) values (?, ?, ?, ?, ?)", [
        "430000000000000010",
        "Regulars",
        "Thursday night league",
        "[]",
        "[]",
      ]);
      for (const [i, [name, description, roster]] of games.entries()) {
        await s.execute("insert into games (snowflake, name, description, data, roster) values (?, ?, ?, ?, ?)", [
          `43000000000000010${i}`,
          name,
          description,
          JSON.stringify({ category: "table", units: ["score"] }),
          roster,
        ]);
      }
      for (const [i, name] of ["Amy", "Ann", "Bob", "Zed", "alice"].entries()) {
        await s.execute("insert into players (snowflake, name, data) values (?, ?, ?)", [`43000000000000020${i}`, name, JSON.stringify({ bio: i === 0 ? "Table champion 2025" : "" })]);
      }
      await s.click("Players");
      await s.waitShown("Amy");
      const avatars = await app.driver.findElements(By.css('img[alt="avatar"]'));
      assert.equal(avatars.length, 5);
      await app.waitFor(async () => app.driver.executeScript("return [...document.images].every((i) => i.complete && i.naturalWidth > 0)"), "avatars drawn");
      await app.screenshot("players-list");

      await s.click("Games");
      await s.waitShown("Regulars");
      await s.waitShown("All Players");
      await app.screenshot("games-list");
      await s.click("Pinball");
      await s.waitTitle("Pinball");
      for (const tab of ["Launch", "Config", "Layout"]) assert.ok(await s.shown(tab));
      await app.screenshot("game-view");
    }));
});

import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { App, Display, sqlite } from "./harness.mjs";

// Values another program, an older version or a hand edit can leave in the file,
// written straight into it with SQL while the program runs. Every record stays
// listed, with a mark on the damaged ones; no screen falls to the error panel.
const limit = { timeout: 300_000 };
const db = "sqlite:scorin.db";
const PANEL = "Something went wrong";
const BANNER = "SCORINDA • High Scores Made Easy!";
const INVALID_UTF8 = "cast(x'c328ff' as text)";
const q = (text) => `'${text.replaceAll("'", "''")}'`;
const GAME_DATA = q(JSON.stringify({ category: "table", units: ["score"] }));

let display;
before(async () => {
  display = await Display.start();
});
after(async () => {
  await display?.stop();
});

// Per table: one good record and one record per malformed value, each known by a
// text of its own (its name, or its description where the name is the bad value).
const TABLES = {
  games: {
    rail: "Games",
    good: { name: q("Ève Dubois Cup"), description: q("good"), data: GAME_DATA },
    bad: [
      ["data not JSON", { data: q("not json") }],
      ["data a blob", { data: "x'7b7d'" }],
      ["data a list", { data: q("[1,2]") }],
      ["colour a number", { data: q('{"colors":{"background":5}}') }],
      ["colour an object", { data: q('{"colors":{"text":{"r":1}}}') }],
      ["colour a list", { data: q('{"colors":{"primary":["#fff"]}}') }],
      ["colour true", { data: q('{"colors":{"tableAlt":true}}') }],
      ["colour a url", { data: q('{"colors":{"background":"url(https://example.com/x.png)"}}') }],
      ["colours a text", { data: q('{"colors":"red"}') }],
      ["displays an object", { data: q('{"displays":{"title":"x"}}') }],
      ["name a blob", { name: "x'00ff'" }],
      ["name invalid UTF-8", { name: INVALID_UTF8 }],
      ["description a blob", { description: "x'01'" }],
      ["roster a blob", { roster: "x'01'" }],
    ],
  },
  players: {
    rail: "Players",
    good: { name: q("Łukasz Nowak"), data: q('{"bio":"Table champion"}') },
    bad: [
      ["name a blob", { name: "x'4164'" }],
      ["name invalid UTF-8", { name: INVALID_UTF8 }],
      ["data not JSON", { data: q("not json") }],
      ["data a blob", { data: "x'00'" }],
      ["data a list", { data: q("[]") }],
      ["bio a number", { data: q('{"bio":5}') }],
    ],
  },
  rosters: {
    rail: "Rosters",
    good: { name: q("Çağla Yılmaz Team"), description: q("good"), allow: q("[]"), deny: q("[]") },
    bad: [
      ["allow a text", { allow: q('"Ann"') }],
      ["allow an object", { allow: q('{"a":1}') }],
      ["allow a number", { allow: q("5") }],
      ["allow not JSON", { allow: q("not json") }],
      ["allow numbers", { allow: q("[1,2]") }],
      ["allow a blob", { allow: "x'5b5d'" }],
      ["deny not JSON", { deny: q("{oops") }],
      ["opt_in true", { opt_in: q("true") }],
      ["opt_out a blob", { opt_out: "x'00'" }],
      ["name invalid UTF-8", { name: INVALID_UTF8 }],
    ],
  },
};

function inserts(table, spec) {
  const rows = [{ snowflake: q("100"), ...spec.good }];
  spec.bad.forEach(([label, values], i) => {
    const known = table === "players" ? { name: q(label) } : { name: q(label), description: q(label) };
    rows.push({ snowflake: q(String(200 + i)), ...known, ...values });
  });
  return rows.map((row) => `insert into ${table} (${Object.keys(row).join(", ")}) values (${Object.values(row).join(", ")})`).join(";");
}

// The cards of the list on screen, in order.
const CARDS = `return [...document.querySelectorAll("[role=button]")].filter((c) => !c.closest("header") && c.querySelector("h3, h4, p, img"))`;

function screen(app) {
  const { driver } = app;
  const s = {
    execute: (query) => app.invoke("plugin:sql|execute", { db, query, values: [] }),
    text: () => driver.executeScript("return document.body.innerText"),
    noPanel: async (where) => assert.ok(!(await s.text()).includes(PANEL), `the error panel: ${where}`),
    // The list draws only the cards near the view: walk it from top to bottom, by place in the list.
    cards: () => driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const box = document.querySelector("[data-scroll-viewport]");
      const read = (c) => ({ text: c.textContent, name: c.querySelector("h4, h3")?.textContent ?? "", marked: !!c.querySelector("[data-damaged]") });
      if (!box) return done((() => { ${CARDS} })().map(read));
      (async () => {
        const seen = new Map();
        const collect = () => box.querySelectorAll("li[aria-posinset]").forEach((li) => {
          const card = li.querySelector("[role=button]");
          if (card) seen.set(Number(li.getAttribute("aria-posinset")), read(card));
        });
        box.scrollTop = 0;
        await frame();
        collect();
        while (box.scrollTop + box.clientHeight < box.scrollHeight - 1) {
          box.scrollTop += box.clientHeight / 2;
          await frame();
          collect();
        }
        box.scrollTop = 0;
        await frame();
        done([...seen.entries()].sort(([a], [b]) => a - b).map(([, card]) => card));
      })();`),
    waitCards: async (count) => {
      let cards = [];
      try {
        return await app.waitFor(async () => {
          cards = await s.cards();
          return cards.length === count && cards;
        }, `${count} cards`);
      } catch (failure) {
        throw new Error(`${failure.message}; listed: ${JSON.stringify(cards)}`);
      }
    },
    shown: async (text) => {
      for (const e of await driver.findElements(By.xpath(`//*[normalize-space(text())="${text}"]`))) {
        try {
          if (await e.isDisplayed()) return e;
        } catch {
          // redrawn while we looked
        }
      }
      return false;
    },
    click: async (text) => (await app.waitFor(() => s.shown(text), `"${text}"`)).click(),
    // Opens a card by its tile or avatar, away from the mark. Fails at once when the list is not
    // on screen (a record already opening), rather than leaving the script to time out.
    openCard: async (index) => {
      // Scrolled to its place first, so that the list draws it.
      const tile = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
        const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        (async () => {
          const box = document.querySelector("[data-scroll-viewport]");
          if (!box) return done(null);
          const row = () => box.querySelector('li[aria-posinset="' + (arguments[0] + 1) + '"] [role=button]');
          box.scrollTop = 0;
          await frame();
          while (!row() && box.scrollTop + box.clientHeight < box.scrollHeight - 1) {
            box.scrollTop += box.clientHeight / 2;
            await frame();
          }
          if (!row()) return done(null);
          const tile = row().querySelector("img, svg").closest("img, div");
          tile.scrollIntoView({ block: "center" });
          await frame();
          done(tile);
        })().catch(() => done(null));`, index);
      if (!tile) throw new Error(`card ${index} is not on screen`);
      await tile.click();
    },
    // A click that lands while the list is redrawn is lost: click until the record is open.
    // One that opened the record beside it goes back to the list and tries again.
    open: (index, card, detail, rail) =>
      app.waitFor(async () => {
        if (await s.shown(detail)) {
          if ((await s.title()) === (card.name || BANNER)) return true;
          await (await s.shown(rail))?.click();
          await app.waitFor(async () => (await s.cards()).length > index, "the list again");
        }
        await s.openCard(index).catch(() => {});
        return false;
      }, `card ${index} (${card.text}) opened`),
    title: () => app.headerTitle(),
    headerMarked: async () => (await driver.findElements(By.css("header [data-damaged]"))).length === 1,
  };
  return s;
}

async function withApp(fn) {
  const app = await App.start(display);
  try {
    const s = screen(app);
    await app.waitFor(async () => (await s.execute("select 1")).ok, "the database");
    await fn(app, s);
  } finally {
    await app.stop();
  }
}

// Cards the extra records add to each list.
const EXTRA_CARDS = { games: 1, players: 2, rosters: 0 };

// Shown once a record's detail screen is up.
const DETAIL = { games: "Launch", players: "Included in Games", rosters: "Participants" };

describe("malformed stored values", () => {
  for (const [table, spec] of Object.entries(TABLES)) {
    it(`${table}: every record listed, the damaged ones marked, each opens without the error panel`, limit, () =>
      withApp(async (app, s) => {
        // Beside the records under test: a game whose board and score entry show
        // players, naming the first bad roster, and a score whose amount is a text.
        const extra =
          `insert into players (snowflake, name) values ('900', 'Tom Müller'), ('904', 'Maximilian Alexander von Hohenberg-Schillingsfürst');` +
          `insert into games (snowflake, name, description, data, roster) values ('901', 'Zebra Pinball', 'board', ${GAME_DATA}, '200');` +
          `insert into scores (snowflake, player, game, unit, amount) values ('902', '900', '901', 'score', 1200), ('903', '904', '901', 'score', 'lots')`;
        assert.ok((await s.execute(extra)).ok);
        assert.ok((await s.execute(inserts(table, spec))).ok);
        const count = spec.bad.length + 1 + EXTRA_CARDS[table];

        // The controller loads a list each time it is shown.
        await s.click(table === "games" ? "Players" : "Games");
        await s.click(spec.rail);
        const cards = await s.waitCards(count);
        await app.screenshot(`damaged-${table}`);
        await s.noPanel(`${table} list`);
        assert.equal(cards.filter((c) => c.marked).length, spec.bad.length, JSON.stringify(cards));
        for (const [label] of spec.bad) {
          if (table === "players" && label.startsWith("name")) continue; // listed nameless
          assert.ok(cards.some((c) => c.marked && c.text.includes(label)), `${label} is listed with its mark: ${JSON.stringify(cards)}`);
        }
        for (const c of cards.filter((c) => !c.marked)) assert.ok(!spec.bad.some(([label]) => c.text.includes(label)), c.text);
        // Bytes that are not UTF-8 show as replacement characters, and the record is marked.
        if (table === "players") {
          assert.ok(cards.some((c) => c.marked && c.name === "\uFFFD(\uFFFD"), `the name that is not UTF-8: ${JSON.stringify(cards)}`);
        }

        for (let i = 0; i < count; i++) {
          await s.open(i, cards[i], DETAIL[table], spec.rail);
          assert.equal(await s.headerMarked(), cards[i].marked, `the header's mark for ${cards[i].text}`);
          if (table === "games") {
            for (const tab of ["Config", "Layout", "Launch"]) {
              await s.click(tab);
              await new Promise((r) => setTimeout(r, 150));
              await s.noPanel(`${cards[i].text}, ${tab} tab`);
              if (tab === "Layout" && cards[i].name === "colour a number") await app.screenshot("damaged-layout");
            }
          }
          await s.noPanel(cards[i].text);
          await s.click(spec.rail);
          await s.waitCards(count);
        }

        // The board beside the damaged records, its text-amount score counted as 0.
        await s.click("Games");
        await s.waitCards(table === "games" ? count : 1);
        const games = await s.cards();
        const zebra = games.findIndex((c) => c.text.includes("Zebra Pinball"));
        await s.open(zebra, games[zebra], "Launch", "Games");
        await app.waitFor(() => s.shown("1200"), "Tom Müller's 1200 on the board");
        assert.ok(await s.shown("Tom Müller"));
        await s.noPanel("the board");
      }));
  }

  it("a mark offers to reset the damaged field, and after confirming the file holds the default", limit, () =>
    withApp(async (app, s) => {
      assert.ok((await s.execute(inserts("rosters", TABLES.rosters))).ok);
      await s.click("Rosters");
      const count = TABLES.rosters.bad.length + 1;
      await s.waitCards(count);
      const mark = await app.driver.findElement(By.xpath(`//*[@role="button"][contains(., "allow a text")]//button[@data-damaged]`));
      await app.driver.executeScript(`arguments[0].scrollIntoView({ block: "center" })`, mark);
      await mark.click();
      await app.waitFor(() => s.shown("Damaged data"), "the mark's dialog");
      assert.ok((await s.text()).includes("Participants: JSON holding a text where a list of players belongs"));
      await app.screenshot("damaged-mark-dialog");
      await s.click("Reset");
      await s.click("Reset Participants");
      await app.waitFor(() => sqlite(app.dbFile, "select allow from rosters where snowflake = '200'")[0]?.allow === "[]", "the reset in the file");
      const cards = await app.waitFor(async () => {
        const now = await s.cards();
        return now.length === count && now.filter((c) => c.marked).length === TABLES.rosters.bad.length - 1 && now;
      }, "the reset roster listed without its mark");
      assert.ok(cards.some((c) => !c.marked && c.text.includes("allow a text")));
      await s.noPanel("after the reset");
      // Nothing else of the file changed.
      assert.deepEqual(sqlite(app.dbFile, "select allow from rosters where snowflake = '201'"), [{ allow: '{"a":1}' }]);
    }));
});

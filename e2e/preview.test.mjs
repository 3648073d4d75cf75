// The Launch tab's small board: every row whole and no button over a score, with the board's
// readability options on or off, and long accented names.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By, until } from "selenium-webdriver";
import { App, Display } from "./harness.mjs";

const DB = "sqlite:scorin.db";
const NAMES = [
  "Maximilian Alexander von Hohenberg-Schillingsfürst",
  "Ève Dubois",
  "Łukasz Nowak",
  "Çağla Yılmaz",
  "Tom Müller",
  "Ólafur Ágúst Þórðarson-Ísleifsdóttir Éléonore",
  "Ümit Özdemir-Şahinoğlu von Ärlebach-Übersee",
  "Ærøskøbing Ødegård-Åkesson Fjällräven Sjöström",
  "Ángel Íñigo Núñez de Arce y Gómez-Ébano",
  "Zoë",
];
const ALL_ON = { ranks: true, grouping: true, rightAlign: true, fitNames: true, growText: true, markNewest: true };

// A table of boards: the stored options (none: a game as stored before options existed) and the screen.
const CASES = [
  { what: "every option on", board: ALL_ON },
  { what: "options off", board: undefined },
  { what: "ranks and grouping, names not fitted", board: { ranks: true, grouping: true } },
  { what: "names fitted, text not grown", board: { fitNames: true, rightAlign: true } },
];

// What the page sees of the preview: its visible box, each row's box and text, the buttons' boxes.
const measure = () => {
  const preview = document.querySelector('[data-testid="display-preview"]');
  const table = preview?.querySelector('[data-testid="high-score-table"]');
  if (!table) return null;
  const box = (e) => {
    const r = e.getBoundingClientRect();
    return { top: r.top, bottom: r.bottom, left: r.left, right: r.right };
  };
  // What a row draws reaches past its own box when its content is taller or wider than it.
  const spill = (row) => [...row.querySelectorAll("*")].some((e) => {
    const r = e.getBoundingClientRect();
    const b = row.getBoundingClientRect();
    return e.scrollHeight > e.clientHeight + 1 || r.bottom > b.bottom + 0.5 || r.top < b.top - 0.5;
  });
  return {
    preview: box(preview),
    table: box(table),
    rows: [...table.children].map((row) => ({ kind: row.dataset.row ?? "text", text: row.textContent, box: box(row), spills: spill(row) })),
    buttons: [...preview.querySelectorAll("button")].map((b) => ({ label: b.getAttribute("aria-label"), box: box(b) })),
  };
};

const overlap = (a, b) => Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5 && Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5;
const inside = (a, outer) => a.top >= outer.top - 0.5 && a.bottom <= outer.bottom + 0.5 && a.left >= outer.left - 0.5 && a.right <= outer.right + 0.5;

describe("the Launch preview", () => {
  let display;
  before(async () => (display = await Display.start()));
  after(async () => display?.stop());

  it("shows ten rows of long accented names whole, options on or off, buttons over no score", { timeout: 240000 }, async () => {
    const app = await App.start(display);
    try {
      const { driver } = app;
      await driver.wait(until.elementLocated(By.css("#root *")), 20000);
      const sql = async (query, values = []) => {
        const r = await app.invoke("plugin:sql|execute", { db: DB, query, values });
        assert.ok("ok" in r, r.err);
      };
      for (const [i, name] of NAMES.entries()) {
        await sql("insert into players (snowflake, name) values (?, ?)", [`70${i}`, name]);
      }
      for (const [g, { board }] of CASES.entries()) {
        const data = { category: "table", units: ["score"], displays: [{ rows: 10, title: "Élite Öffnungsturnier des Jahres — Hall of Fame", ...(board ? { board } : {}) }] };
        await sql("insert into games (snowflake, name, description, data) values (?, ?, '', ?)", [`80${g}`, `Board ${g} ${CASES[g].what}`, JSON.stringify(data)]);
        for (const [i] of NAMES.entries()) {
          await sql("insert into scores (snowflake, player, game, unit, amount) values (?, ?, ?, 'score', ?)", [`9${g}${i}`, `70${i}`, `80${g}`, 6_700_000_000 - i * 123_457]);
        }
      }

      for (const [g, { what }] of CASES.entries()) {
        await driver.findElement(By.css('nav [aria-label="Players"]')).click();
        await driver.findElement(By.css('nav [aria-label="Games"]')).click();
        const name = `Board ${g} ${what}`;
        const card = By.xpath(`//h3[normalize-space(.)="${name}"]`);
        await app.waitFor(async () => {
          if ((await app.headerTitle()) === name) return true;
          const [title] = await driver.findElements(card);
          await title?.click().catch(() => {});
          return false;
        }, `the Launch tab of "${what}"`);

        let seen;
        await app
          .waitFor(async () => (seen = await driver.executeScript(measure)) && seen.rows.filter((r) => r.kind === "entry").length === 10, `ten rows (${what})`)
          .catch(async (e) => {
            await app.screenshot(`preview-${g}-missing`);
            throw new Error(`${e.message}: ${JSON.stringify(seen?.rows.map((r) => r.text))}`);
          });
        // The text fills in and names fit once the box is measured: two frames.
        await driver.executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");
        seen = await driver.executeScript(measure);
        await app.screenshot(`preview-${g}-${what.replace(/\W+/g, "-")}`);

        const entries = seen.rows.filter((r) => r.kind === "entry");
        assert.equal(seen.rows[0].kind, "title", what);
        NAMES.forEach((name, i) => assert.ok(entries[i].text.includes(name), `row ${i + 1} holds "${name}" whole in its text (${what}): ${entries[i].text}`));
        for (const [i, row] of seen.rows.entries()) {
          assert.ok(inside(row.box, seen.table) && inside(row.box, seen.preview), `row ${i} inside the preview (${what}): ${JSON.stringify(row.box)} in ${JSON.stringify(seen.table)}`);
          assert.ok(row.box.bottom - row.box.top >= 8, `row ${i} has room (${what}): ${JSON.stringify(row.box)}`);
          assert.ok(!row.spills, `nothing of row ${i} reaches past it (${what}): "${row.text}"`);
          for (const other of seen.rows.slice(i + 1)) assert.ok(!overlap(row.box, other.box), `row ${i} overlaps "${other.text}" (${what})`);
          for (const button of seen.buttons) assert.ok(!overlap(row.box, button.box), `"${button.label}" covers row ${i} (${what})`);
        }
        assert.equal(seen.buttons.length, 3, what);
      }
    } catch (e) {
      e.message += `\n--- program output ---\n${app.output}`;
      throw e;
    } finally {
      await app.stop();
    }
  });
});

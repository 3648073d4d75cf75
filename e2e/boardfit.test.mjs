// Boards as a venue sees them: a windowed display board fits its window with every row whole and
// nothing to scroll, nothing on it can be selected by the double-click that makes it full screen,
// and the small boards (Launch and Config previews) give stacked accents room in every row.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By, until } from "selenium-webdriver";
import { App, Display } from "./harness.mjs";

const DB = "sqlite:scorin.db";
const GAME = "132633958809600100";
const LONG = "Maximilian Alexander von Hohenberg-Schillingsfürst";
const NAMES = [LONG, "Ǻsa Ǻberg", "Ấu Thị Ấn", "Ḗmile Ḗlan", "Élodie Éclair", "Åse Ångström", "Ève Lâm", "Łukasz Nowak", "Çağla Yılmaz", "Zoë"];
const TITLE = "Ḗ Ǻ Ấ Hall of Fame";

// The board's rows against the window: what the page sees.
const measure = () => {
  const info = document.querySelector('[data-testid="display-info"]');
  const table = document.querySelector('[data-testid="display-board"] [data-testid="high-score-table"]');
  if (!table) return null;
  const box = (e) => {
    const r = e.getBoundingClientRect();
    return { top: r.top, bottom: r.bottom };
  };
  return {
    inner: innerHeight,
    scroll: document.scrollingElement.scrollHeight,
    info: info ? box(info) : null,
    table: box(table),
    select: getComputedStyle(table).webkitUserSelect || getComputedStyle(table).userSelect,
    rows: [...table.children].map((row) => ({ kind: row.dataset.row ?? "text", text: row.textContent, box: box(row) })),
  };
};

// A preview's rows: each row's height against its text size (Ǻ, Ấ, Ḗ need about 2 em of line).
const previewRows = (selector) => {
  const table = document.querySelector(`${selector} [data-testid="high-score-table"]`);
  if (!table) return null;
  return [...table.children].map((row) => {
    const cell = row.querySelector("[title]") ?? row;
    return {
      kind: row.dataset.row ?? "text",
      height: row.getBoundingClientRect().height,
      font: parseFloat(getComputedStyle(cell).fontSize),
      title: cell.getAttribute("title"),
      cut: cell.scrollWidth > cell.clientWidth,
      ellipsis: getComputedStyle(cell).textOverflow,
    };
  });
};

describe("boards in their windows", () => {
  let display;
  before(async () => (display = await Display.start()));
  after(async () => display?.stop());

  it("an 800 px display window shows all 10 rows whole below its text block; a double-click selects nothing", { timeout: 240000 }, async () => {
    const app = await App.start(display);
    try {
      const { driver } = app;
      await driver.wait(until.elementLocated(By.css("#root *")), 20000);
      const sql = async (query, values = []) => {
        const r = await app.invoke("plugin:sql|execute", { db: DB, query, values });
        assert.ok("ok" in r, r.err);
      };
      const data = { category: "table", units: ["score"], displays: [{ title: TITLE, rows: 10 }] };
      await sql("insert into games (snowflake, name, description, data) values (?, 'Ấ Pinball', '', ?)", [GAME, JSON.stringify(data)]);
      for (const [i, name] of NAMES.entries()) {
        await sql("insert into players (snowflake, name) values (?, ?)", [`70${i}`, name]);
        await sql("insert into scores (snowflake, player, game, unit, amount) values (?, ?, ?, 'score', ?)", [`90${i}`, `70${i}`, GAME, 9_000_000 - i * 12_345]);
      }

      const before = await driver.getAllWindowHandles();
      assert.deepEqual(await app.invoke("create_display_window", { game: GAME, width: 1024, height: 800 }), { ok: null });
      const handle = await app.waitFor(async () => (await driver.getAllWindowHandles()).find((h) => !before.includes(h)), "the display window");
      await driver.switchTo().window(handle);
      let seen;
      await app.waitFor(async () => (seen = await driver.executeScript(measure)) && seen.rows.filter((r) => r.kind === "entry").length === 10, "ten rows");
      await driver.executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");
      seen = await driver.executeScript(measure);
      await app.screenshot("boardfit-display-800");

      assert.equal(seen.inner, 800, "the window is 800 px high");
      assert.ok(seen.scroll <= seen.inner, `nothing to scroll: ${seen.scroll} > ${seen.inner}`);
      assert.ok(seen.info && seen.info.bottom <= seen.table.top + 0.5, "the text block stays above the board");
      assert.ok(seen.table.bottom <= seen.inner + 0.5, `the board ends in the window: ${JSON.stringify(seen.table)}`);
      for (const row of seen.rows) assert.ok(row.box.top >= seen.table.top - 0.5 && row.box.bottom <= seen.inner + 0.5, `row "${row.text}" whole in the window`);
      assert.equal(seen.select, "none");

      await driver.actions().doubleClick(await driver.findElement(By.css('[data-testid="display-board"] [data-row="entry"]'))).perform();
      await app.waitFor(async () => (await app.invoke("plugin:window|is_fullscreen", {})).ok === true, "full screen");
      assert.equal(await driver.executeScript("return String(getSelection())"), "", "nothing selected by the double-click");
      await driver.actions().doubleClick(await driver.findElement(By.css('[data-testid="display-board"]'))).perform();
      await app.waitFor(async () => (await app.invoke("plugin:window|is_fullscreen", {})).ok === false, "windowed again");

      // The controller's small boards: the Launch preview and the Config preview.
      await driver.switchTo().window(app.mainHandle);
      await driver.findElement(By.css('nav [aria-label="Players"]')).click();
      await driver.findElement(By.css('nav [aria-label="Games"]')).click();
      await app.waitFor(async () => {
        if ((await app.headerTitle()) === "Ấ Pinball") return true;
        const [card] = await driver.findElements(By.xpath('//h3[normalize-space(.)="Ấ Pinball"]'));
        await card?.click().catch(() => {});
        return false;
      }, "the game");
      for (const [tab, selector] of [["Launch", '[data-testid="display-preview"]'], ["Config", '[data-testid="editor-preview"]']]) {
        const [button] = await driver.findElements(By.xpath(`//*[@role="tab" and normalize-space(.)="${tab}"]`));
        await button.click();
        let rows;
        await app.waitFor(async () => (rows = await driver.executeScript(previewRows, selector)) && rows.filter((r) => r.kind === "entry").length === 10, `${tab} preview rows`);
        await driver.executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");
        rows = await driver.executeScript(previewRows, selector);
        await app.screenshot(`boardfit-${tab.toLowerCase()}-preview`);
        for (const row of rows.filter((r) => r.kind !== "empty")) {
          assert.ok(row.height >= row.font * 1.9, `${tab}: a row of ${row.height} px has room for stacked accents over ${row.font} px text`);
        }
        const long = rows.find((r) => r.title === LONG);
        assert.ok(long, `${tab}: the long name has its full text as a tooltip`);
        assert.equal(long.ellipsis, "ellipsis", `${tab}: a cut name ends in an ellipsis`);
      }
    } catch (e) {
      e.message += `\n--- program output ---\n${app.output.slice(-4000)}`;
      throw e;
    } finally {
      await app.stop();
    }
  });
});

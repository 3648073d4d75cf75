import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By, Key, until } from "selenium-webdriver";
import { App, Display } from "./harness.mjs";

let display;
before(async () => {
  display = await Display.start();
});
after(async () => {
  await display?.stop();
});

const db = "sqlite:scorin.db";
const sf = (n) => (132633958809604096n + BigInt(n) * 4096n).toString();
const KEY_GAP_MS = 40;

const NAMES = [
  "Ève Dubois",
  "Emma Stone",
  "Łukasz Nowak",
  "Lucia Ferro",
  "Çağla Yılmaz",
  "Chloé Martin",
  "Tom Müller",
  "Tom Bauer",
  "Maximilian Alexander von Hohenberg-Schillingsfürst",
  "Ada Lovelace",
  "Adam Smith",
  "Anna Østergaard",
  "Andreas Straße",
  "Zoë Đorđević",
  "Søren Kierkegaard",
];

async function seed(app) {
  const sql = async (query, values) => {
    const result = await app.invoke("plugin:sql|execute", { db, query, values });
    assert.ok(result.ok, JSON.stringify(result));
  };
  for (const [i, name] of NAMES.entries()) await sql("insert into players (snowflake, name, data) values (?, ?, ?)", [sf(i), name, {}]);
  await sql("insert into games (snowflake, name, description, data) values (?, ?, ?, ?)", [sf(500), "Pinball", "", { units: ["points"] }]);
}

const select = async (app, query) => {
  const result = await app.invoke("plugin:sql|select", { db, query, values: [] });
  assert.ok(result.ok, JSON.stringify(result));
  return result.ok;
};

// Clicks what the locator finds until `done` holds: a list may still be sliding into place.
async function clickUntil(driver, locator, done) {
  await driver.wait(async () => {
    if (await done()) return true;
    const [element] = await driver.findElements(locator);
    await element?.click().catch(() => {});
    return false;
  }, 20000);
}

// Each key pressed and let go, then the gap before the next: an operator's pace, no pauses beyond it.
function typeAll(driver, keys) {
  let actions = driver.actions();
  for (const key of keys) actions = actions.keyDown(key).keyUp(key).pause(KEY_GAP_MS);
  return actions.perform();
}

describe("score entry at an operator's pace", () => {
  it("stores 20 scores typed at 40 ms a key for the intended players, each once, and refuses what names no one", { timeout: 240_000 }, async () => {
    const app = await App.start(display);
    const { driver } = app;
    try {
      await driver.wait(until.elementLocated(By.xpath("//*[normalize-space(.)='Game Tables & Displays']")), 20000);
      await seed(app);
      await driver.findElement(By.css('nav [aria-label="Players"]')).click();
      await driver.findElement(By.css('nav [aria-label="Games"]')).click();
      await clickUntil(driver, By.xpath("//h3[normalize-space(.)='Pinball']"), () => driver.executeScript(() => !!document.querySelector('[data-testid="score-entry"]')));
      const amount = await driver.wait(until.elementLocated(By.css('[data-testid="score-entry"] input[name="amount"]')), 20000);
      await driver.wait(until.elementLocated(By.css('[data-testid="score-entry"] [role="combobox"]')), 20000);
      // The Launch tab puts the operator in the amount.
      await driver.wait(async () => (await driver.executeScript(() => document.activeElement?.getAttribute("name"))) === "amount", 5000);

      // What the screen confirms, as it happens (each confirmation replaces the one before).
      await driver.executeScript(() => {
        window.confirmed = [];
        window.keyTimes = [];
        window.keyLog = [];
        document.addEventListener("keydown", (event) => {
          window.keyTimes.push(event.timeStamp);
          window.keyLog.push(`${event.key}@${document.activeElement?.getAttribute("name") ?? document.activeElement?.tagName}[${document.activeElement?.value ?? ""}]`);
        }, true);
        const form = document.querySelector('[data-testid="score-entry"]');
        new MutationObserver(() => {
          const text = form.querySelector('[data-testid="last-added"] span')?.textContent;
          if (text && text !== window.confirmed.at(-1)) window.confirmed.push(text);
          const alerts = [...form.querySelectorAll('[role="alert"]')].map((a) => a.textContent).join("|");
          if (alerts && alerts !== window.alerts?.at(-1)) (window.alerts ??= []).push(alerts);
        }).observe(form, { subtree: true, childList: true, characterData: true });
      });

      // [amount as typed, letters typed in the picker, the player meant, amount stored]
      const entries = [
        ["1200", "eve", "Ève Dubois", 1200],
        ["12,500", "emm", "Emma Stone", 12500],
        ["300", "luk", "Łukasz Nowak", 300],
        ["310", "luc", "Lucia Ferro", 310],
        ["2'500", "cag", "Çağla Yılmaz", 2500],
        ["420", "chl", "Chloé Martin", 420],
        ["100", "Tom M", "Tom Müller", 100],
        ["110", "tom b", "Tom Bauer", 110],
        ["1.000.000", "max", "Maximilian Alexander von Hohenberg-Schillingsfürst", 1000000],
        ["50", "ada l", "Ada Lovelace", 50],
        ["60", "adam", "Adam Smith", 60],
        ["7 000", "anna", "Anna Østergaard", 7000],
        ["70", "andr", "Andreas Straße", 70],
        ["80", "zoe", "Zoë Đorđević", 80],
        ["90", "sor", "Søren Kierkegaard", 90],
        ["91", "dubois", "Ève Dubois", 91],
        ["92", "straße", "Andreas Straße", 92],
        ["93", "lukasz n", "Łukasz Nowak", 93],
        ["94", "schill", "Maximilian Alexander von Hohenberg-Schillingsfürst", 94],
        ["95", "yilmaz", "Çağla Yılmaz", 95],
      ];
      const keys = entries.flatMap(([typed, letters]) => [...typed, Key.TAB, ...letters, Key.ENTER]);
      await amount.getAttribute("name");
      await typeAll(driver, keys);

      const gaps = await driver.executeScript(() => window.keyTimes.slice(1).map((t, i) => t - window.keyTimes[i]).sort((a, b) => a - b));
      console.log(`key gaps in the page: median ${gaps[gaps.length >> 1].toFixed(0)} ms, 90th ${gaps[Math.floor(gaps.length * 0.9)].toFixed(0)} ms over ${gaps.length + 1} keys`);
      const expected = entries.map(([, , name, stored]) => `${stored} for ${name}`);
      const byId = Object.fromEntries(NAMES.map((name, i) => [sf(i), name]));
      const storedRows = async () =>
        (await select(app, "select player, amount from scores order by id")).map((row) => `${row.amount} for ${byId[row.player] ?? row.player}`);
      let rows;
      await driver.wait(async () => (rows = await storedRows()).length >= entries.length, 20000).catch(() => {});
      // Give a stray late add the chance to show itself before the count is judged.
      await driver.sleep(500);
      rows = await storedRows();
      if (rows.length !== expected.length) {
        await app.screenshot("entry-fast-typing-failure");
        console.log(JSON.stringify(await driver.executeScript(() => ({
          keys: window.keyLog.join(" "),
          confirmed: window.confirmed,
          alerts: window.alerts,
          form: document.querySelector('[data-testid="score-entry"]').innerText,
        }))));
      }
      assert.deepEqual(rows, expected, "every entry stored once, for the player meant, in order");
      const confirmed = await driver.executeScript(() => window.confirmed);
      for (const label of expected) assert.ok(confirmed.includes(label), `"${label}" was confirmed on screen (saw ${JSON.stringify(confirmed)})`);
      assert.equal(await driver.executeScript(() => document.querySelector('[data-testid="score-entry"] [role="alert"]')?.textContent ?? ""), "");

      // Letters naming no one, then several: refused, said under the picker, nothing stored.
      const problem = () => driver.executeScript(() => document.querySelector('[data-testid="pick-problem"]')?.textContent ?? "");
      await typeAll(driver, [..."500", Key.TAB, ..."Zz", Key.ENTER]);
      await driver.wait(async () => (await problem()) === 'No player matches "Zz"', 5000);
      await typeAll(driver, [Key.BACK_SPACE, Key.BACK_SPACE, ..."an", Key.ENTER]);
      // Anna and Andreas start a word with "an"; the Maximilian only holds it inside.
      await driver.wait(async () => (await problem()) === '2 players match "an": choose one', 5000);
      // Moving to the second match (Andreas, Anna, Maximilian) and Enter picks that one.
      await typeAll(driver, [Key.ARROW_DOWN, Key.ARROW_DOWN]);
      await app.screenshot("score-entry-picker-open");
      await typeAll(driver, [Key.ENTER]);
      await driver.wait(async () => (await storedRows()).length === entries.length + 1, 5000);
      assert.equal((await storedRows()).at(-1), "500 for Anna Østergaard");

      // Undo takes back the newest steps one at a time and puts the operator in the amount.
      const undo = () => driver.findElement(By.xpath("//form[@data-testid='score-entry']//button[starts-with(normalize-space(.), 'Undo')]"));
      assert.equal((await (await undo()).getText()).trim(), "Undo add 500 for Anna Østergaard");
      await (await undo()).click();
      await driver.wait(async () => (await (await undo()).getText()).trim() === "Undo add 95 for Çağla Yılmaz", 5000);
      assert.equal(await driver.executeScript(() => document.activeElement?.getAttribute("name")), "amount");
      assert.deepEqual(await storedRows(), expected);
    } finally {
      await app.stop();
    }
  });

  it("a click into a refused entry's amount empties it: the next amount is stored exactly as typed; a double-click undoes one step", { timeout: 180_000 }, async () => {
    const app = await App.start(display);
    const { driver } = app;
    try {
      await driver.wait(until.elementLocated(By.xpath("//*[normalize-space(.)='Game Tables & Displays']")), 20000);
      await seed(app);
      await driver.findElement(By.css('nav [aria-label="Players"]')).click();
      await driver.findElement(By.css('nav [aria-label="Games"]')).click();
      await clickUntil(driver, By.xpath("//h3[normalize-space(.)='Pinball']"), () => driver.executeScript(() => !!document.querySelector('[data-testid="score-entry"]')));
      const amount = await driver.wait(until.elementLocated(By.css('[data-testid="score-entry"] input[name="amount"]')), 20000);
      await driver.wait(until.elementLocated(By.css('[data-testid="score-entry"] [role="combobox"]')), 20000);
      await driver.wait(async () => (await driver.executeScript(() => document.activeElement?.getAttribute("name"))) === "amount", 5000);
      const problem = () => driver.executeScript(() => document.querySelector('[data-testid="pick-problem"]')?.textContent ?? "");
      const byId = Object.fromEntries(NAMES.map((name, i) => [sf(i), name]));
      const storedRows = async () =>
        (await select(app, "select player, amount from scores order by id")).map((row) => `${row.amount} for ${byId[row.player] ?? row.player}`);

      // Refused: "tom" names two players. The form keeps 7000 and "tom".
      await typeAll(driver, [..."7000", Key.TAB, ..."tom", Key.ENTER]);
      await driver.wait(async () => (await problem()) === '2 players match "tom": choose one', 5000);
      assert.equal(await amount.getAttribute("value"), "7000");
      await app.screenshot("score-entry-refused");

      // A real pointer click between the digits of the kept amount (right-aligned: just left of
      // the field's right padding), then the next entry.
      const { width } = await amount.getRect();
      await driver.actions().move({ origin: amount, x: Math.floor(width / 2) - 40, y: 0 }).click().perform();
      await driver.wait(async () => (await driver.executeScript(() => document.activeElement?.getAttribute("name"))) === "amount", 5000);
      await typeAll(driver, [..."12500"]);
      assert.equal(await amount.getAttribute("value"), "12500");
      await typeAll(driver, [Key.TAB, ..."sor", Key.ENTER]);
      await driver.wait(async () => (await storedRows()).length === 1, 5000);
      assert.deepEqual(await storedRows(), ["12500 for Søren Kierkegaard"]);

      // Refused again; Shift+Tab back from the picker empties the amount too.
      await typeAll(driver, [..."8000", Key.TAB, ..."tom", Key.ENTER]);
      await driver.wait(async () => (await problem()) === '2 players match "tom": choose one', 5000);
      await driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
      await driver.wait(async () => (await amount.getAttribute("value")) === "", 5000);
      await typeAll(driver, [..."300", Key.TAB, ..."ada l", Key.ENTER]);
      await driver.wait(async () => (await storedRows()).length === 2, 5000);
      assert.deepEqual(await storedRows(), ["12500 for Søren Kierkegaard", "300 for Ada Lovelace"]);

      // A double-click on Undo is one press: one step back, and Redo offers it again.
      const button = (word) => By.xpath(`//form[@data-testid='score-entry']//button[starts-with(normalize-space(.), '${word}')]`);
      const text = async (word) => (await driver.findElements(button(word)))[0]?.getText().then((t) => t.trim());
      await driver.wait(async () => (await text("Undo")) === "Undo add 300 for Ada Lovelace", 5000);
      await driver.actions().doubleClick(await driver.findElement(button("Undo"))).perform();
      await driver.wait(async () => (await text("Redo")) === "Redo add 300 for Ada Lovelace", 5000);
      await driver.sleep(500);
      assert.deepEqual(await storedRows(), ["12500 for Søren Kierkegaard"]);
      assert.equal(await text("Undo"), "Undo add 12,500 for Søren Kierkegaard");
      await app.screenshot("score-entry-undo-redo");
      await driver.findElement(button("Redo")).click();
      await driver.wait(async () => (await storedRows()).length === 2, 5000);
      assert.deepEqual(await storedRows(), ["12500 for Søren Kierkegaard", "300 for Ada Lovelace"]);
      assert.equal(await text("Redo"), undefined);
    } catch (failure) {
      await app.screenshot("score-entry-click-failure").catch(() => {});
      console.log(await driver.executeScript(() => document.querySelector('[data-testid="score-entry"]')?.outerHTML));
      throw failure;
    } finally {
      await app.stop();
    }
  });

  it("the roster's Add Player adds the one player the letters name", { timeout: 120_000 }, async () => {
    const app = await App.start(display);
    const { driver } = app;
    try {
      await driver.wait(until.elementLocated(By.xpath("//*[normalize-space(.)='Game Tables & Displays']")), 20000);
      await seed(app);
      const roster = sf(600);
      const made = await app.invoke("plugin:sql|execute", {
        db,
        query: "insert into rosters (snowflake, name, description, allow, deny, opt_in, opt_out) values (?, ?, ?, ?, ?, ?, ?)",
        values: [roster, "Night", "", [], [], [], []],
      });
      assert.ok(made.ok, JSON.stringify(made));
      await driver.findElement(By.css('nav [aria-label="Players"]')).click();
      await driver.findElement(By.css('nav [aria-label="Rosters"]')).click();
      await clickUntil(driver, By.xpath("//h3[normalize-space(.)='Night']"), () => driver.executeScript(() => !!document.querySelector('[data-section="allow"]')));
      const picker = await driver.wait(until.elementLocated(By.css('[data-section="allow"] [role="combobox"]')), 20000);
      await picker.click();
      await typeAll(driver, [..."Cag"]);
      await driver.wait(until.elementLocated(By.css('[role="listbox"]:not([hidden]) [role="option"]')), 5000);
      await app.screenshot("player-picker-open");
      await typeAll(driver, [Key.ENTER]);
      const allowed = async () => JSON.parse((await select(app, `select allow from rosters where snowflake = '${roster}'`))[0].allow);
      await driver.wait(async () => (await allowed()).length === 1, 5000);
      assert.deepEqual(await allowed(), [sf(4)], "Çağla, never Chloé");
      await driver.wait(until.elementLocated(By.xpath(`//*[@data-section="allow"]//span[normalize-space(.)="Çağla Yılmaz"]`)), 5000);
    } finally {
      await app.stop();
    }
  });

  it("a thousand matches open a list of a few rows, in the window, its first names in view", { timeout: 120_000 }, async () => {
    const app = await App.start(display);
    const { driver } = app;
    try {
      await driver.wait(until.elementLocated(By.xpath("//*[normalize-space(.)='Game Tables & Displays']")), 20000);
      await seed(app);
      const values = Array.from({ length: 1000 }, (_, i) => `('${sf(1000 + i)}', 'Ana Núñez-Ångström ${String(i).padStart(4, "0")}', '{}')`);
      const made = await app.invoke("plugin:sql|execute", { db, query: `insert into players (snowflake, name, data) values ${values.join(",")}`, values: [] });
      assert.ok(made.ok, JSON.stringify(made));
      await driver.findElement(By.css('nav [aria-label="Players"]')).click();
      await driver.findElement(By.css('nav [aria-label="Games"]')).click();
      await clickUntil(driver, By.xpath("//h3[normalize-space(.)='Pinball']"), () => driver.executeScript(() => !!document.querySelector('[data-testid="score-entry"]')));
      const picker = await driver.wait(until.elementLocated(By.css('[data-testid="score-entry"] [role="combobox"]')), 20000);
      await picker.click();
      await typeAll(driver, [..."an"]);
      await driver.wait(until.elementLocated(By.css('[role="listbox"]:not([hidden]) [role="option"]')), 5000);
      const seen = await driver.executeScript(() => {
        const list = document.querySelector('[data-testid="picker-list"]').getBoundingClientRect();
        const first = document.querySelector('[role="listbox"] [role="option"]');
        const at = first.getBoundingClientRect();
        const hit = document.elementFromPoint(at.left + at.width / 2, at.top + at.height / 2);
        return { top: list.top, bottom: list.bottom, height: list.height, window: innerHeight, firstSeen: first.contains(hit) };
      });
      await app.screenshot("player-picker-thousand");
      assert.ok(seen.top >= 0 && seen.bottom <= seen.window, JSON.stringify(seen));
      assert.ok(seen.height < 600, JSON.stringify(seen));
      assert.ok(seen.firstSeen, JSON.stringify(seen));
    } finally {
      await app.stop();
    }
  });
});

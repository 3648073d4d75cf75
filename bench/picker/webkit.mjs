// The player picker with 1000 players in the real program: from a key typed in the
// field to the painted frame (a requestAnimationFrame, then a task) with the list
// following it, against a plain <select> given the same options in the same page,
// measured the same way. Goal: the picker within one frame (16.7 ms) of the select.
// Run with `node bench/picker/webkit.mjs` after building scorinda-e2e.
import { By, Key, until } from "../../e2e/node_modules/selenium-webdriver/index.js";
import { App, Display } from "../../e2e/harness.mjs";

const N = 1000;
const ROUNDS = 6;
const FRAME_MS = 1000 / 60;
const db = "sqlite:scorin.db";
const sf = (n) => (132633958809604096n + BigInt(n) * 4096n).toString();
// Widening and narrowing: 1000 matches, then 111, 11, 1, and back.
const KEYS = [..."Player 123", Key.BACK_SPACE, Key.BACK_SPACE, Key.BACK_SPACE, Key.BACK_SPACE, Key.BACK_SPACE, Key.BACK_SPACE, Key.BACK_SPACE, Key.BACK_SPACE, Key.BACK_SPACE, Key.BACK_SPACE];

const display = await Display.start();
const app = await App.start(display);
const { driver } = app;
const sql = async (query, values = []) => {
  const result = await app.invoke("plugin:sql|execute", { db, query, values });
  if (!result.ok) throw new Error(JSON.stringify(result));
};
const quartiles = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return [at(0.25), at(0.5), at(0.75)];
};

try {
  await driver.wait(until.elementLocated(By.xpath("//*[normalize-space(.)='Game Tables & Displays']")), 20000);
  await sql("insert into games (snowflake, name, description, data) values (?, ?, ?, ?)", [sf(900000), "Marathon", "", { units: ["points"] }]);
  // Generated names only: the values go into the statement as they are.
  await sql(`insert into players (snowflake, name, data) values ${Array.from({ length: N }, (_, i) => `('${sf(i)}', 'Player ${i}', '{}')`).join(",")}`);
  await driver.findElement(By.css('nav [aria-label="Players"]')).click();
  await driver.findElement(By.css('nav [aria-label="Games"]')).click();
  await driver.wait(until.elementLocated(By.xpath("//h3[normalize-space(.)='Marathon']")), 20000).click();
  const picker = await driver.wait(until.elementLocated(By.css('[data-testid="score-entry"] [role="combobox"]')), 20000);
  await driver.wait(async () => (await driver.executeScript(() => document.querySelectorAll('[data-testid="score-entry"] [role="combobox"]').length)) === 1, 5000);
  await picker.click();

  // Each key stamps its arrival; the painted frame after it closes the sample.
  await driver.executeScript(() => {
    window.samples = [];
    const field = document.querySelector('[data-testid="score-entry"] [role="combobox"]');
    field.addEventListener("keydown", () => {
      const t0 = performance.now();
      requestAnimationFrame(() => setTimeout(() => window.samples.push({ ms: performance.now() - t0, text: field.value, shown: document.querySelectorAll('[data-testid="picker-list"] [role="option"]').length, setsize: document.querySelector('[data-testid="picker-list"] [role="option"]')?.getAttribute("aria-setsize") })));
    }, true);
  });
  for (let round = 0; round < ROUNDS; round++) {
    for (const key of KEYS) {
      await driver.actions().sendKeys(key).perform();
      await driver.sleep(120);
    }
  }
  const samples = await driver.executeScript(() => window.samples);
  if (samples.length !== ROUNDS * KEYS.length) throw new Error(`${samples.length} samples for ${ROUNDS * KEYS.length} keys`);
  const widest = samples.find((s) => s.text === "P");
  if (!widest || Number(widest.setsize) !== N) throw new Error(`"P" should list all ${N} players: ${JSON.stringify(widest)}`);

  // The floor: a plain select given the options each text matches, in the same page, timed the same way.
  const floor = await driver.executeAsyncScript(async (texts, n, done) => {
    const names = Array.from({ length: n }, (_, i) => `Player ${i}`);
    const select = document.createElement("select");
    select.size = 8;
    Object.assign(select.style, { position: "fixed", left: "0", top: "0", width: "300px" });
    document.body.append(select);
    const times = [];
    for (const text of texts) {
      const t0 = performance.now();
      const q = text.toLowerCase();
      select.replaceChildren(...names.filter((name) => name.toLowerCase().includes(q)).map((name) => new Option(name)));
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
      times.push(performance.now() - t0);
    }
    select.remove();
    done(times);
  }, samples.map((s) => s.text), N);

  const [p25, p50, p75] = quartiles(samples.map((s) => s.ms));
  const [f25, f50, f75] = quartiles(floor);
  const widestMs = quartiles(samples.filter((s) => s.text === "P").map((s) => s.ms))[1];
  process.stdout.write(
    `key to painted frame, ${N} players, ${samples.length} keys (median [quartiles]):\n` +
      `  player picker:     ${p50.toFixed(1)} ms [${p25.toFixed(1)}, ${p75.toFixed(1)}]; at ${N} matches ${widestMs.toFixed(1)} ms, drawing ${widest.shown} rows\n` +
      `  plain <select>:    ${f50.toFixed(1)} ms [${f25.toFixed(1)}, ${f75.toFixed(1)}]\n` +
      `ratio ${(p50 / f50).toFixed(2)}; picker − select ${(p50 - f50).toFixed(1)} ms (goal < ${FRAME_MS.toFixed(1)} ms)\n`,
  );
  if (p50 - f50 >= FRAME_MS) process.exitCode = 1;
} finally {
  await app.stop();
  await display.stop();
}

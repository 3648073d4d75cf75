// The player picker with 1000 players in the real program: from a text typed into the
// field to the painted frame (a requestAnimationFrame, then a task) with the list
// following it, against a plain <select> given the same options in the same page,
// measured the same way. Goal: the picker within one frame (16.7 ms) of the select.
// Run with `node bench/picker/webkit.mjs` after building scorinda-e2e.
import { By, until } from "../../e2e/node_modules/selenium-webdriver/index.js";
import { App, Display } from "../../e2e/harness.mjs";

const N = 1000;
const ROUNDS = 6;
const FRAME_MS = 1000 / 60;
const db = "sqlite:scorin.db";
const sf = (n) => (132633958809604096n + BigInt(n) * 4096n).toString();
// Typed one letter at a time, then taken back: 1000 matches, 111, 11, 1, and back.
const TYPED = "Player 123";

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

  await driver.manage().setTimeouts({ script: 300000 });
  // Each text is put into the field as a typed key puts it (the input event the page
  // handles), then the same options go into a plain select; each is timed to its
  // painted frame. Alternating the two lets both meet the same load on the machine.
  const texts = [];
  for (let round = 0; round < ROUNDS; round++) for (let i = 1; i <= TYPED.length; i++) texts.push(TYPED.slice(0, i)), texts.push(TYPED.slice(0, TYPED.length - i));
  const { samples, floor } = await driver.executeAsyncScript(async (texts, n, done) => {
    const field = document.querySelector('[data-testid="score-entry"] [role="combobox"]');
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    const painted = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
    const names = Array.from({ length: n }, (_, i) => `Player ${i}`);
    const select = document.createElement("select");
    select.size = 8;
    Object.assign(select.style, { position: "fixed", right: "0", top: "0", width: "300px" });
    document.body.append(select);
    const samples = [];
    const floor = [];
    field.focus();
    for (const text of texts) {
      let t0 = performance.now();
      setValue.call(field, text);
      field.dispatchEvent(new Event("input", { bubbles: true }));
      await painted();
      const options = document.querySelectorAll('[data-testid="picker-list"] [role="option"]');
      samples.push({ ms: performance.now() - t0, text, shown: options.length, setsize: Number(options[0]?.getAttribute("aria-setsize") ?? 0) });
      t0 = performance.now();
      const q = text.toLowerCase();
      select.replaceChildren(...names.filter((name) => name.toLowerCase().includes(q)).map((name) => new Option(name)));
      await painted();
      floor.push(performance.now() - t0);
    }
    select.remove();
    done({ samples, floor });
  }, texts, N);
  const widest = samples.find((s) => s.text === "P");
  if (!widest || widest.setsize !== N) throw new Error(`"P" should list all ${N} players: ${JSON.stringify(widest)}`);
  if (samples.find((s) => s.text === "Player 123")?.setsize !== 1) throw new Error(`"Player 123" should list one player`);

  const [p25, p50, p75] = quartiles(samples.map((s) => s.ms));
  const [f25, f50, f75] = quartiles(floor);
  const widestMs = quartiles(samples.filter((s) => s.text === "P").map((s) => s.ms))[1];
  process.stdout.write(
    `typed text to painted frame, ${N} players, ${samples.length} texts (median [quartiles]):\n` +
      `  player picker:     ${p50.toFixed(1)} ms [${p25.toFixed(1)}, ${p75.toFixed(1)}]; at ${N} matches ${widestMs.toFixed(1)} ms, drawing ${widest.shown} rows\n` +
      `  plain <select>:    ${f50.toFixed(1)} ms [${f25.toFixed(1)}, ${f75.toFixed(1)}]\n` +
      `ratio ${(p50 / f50).toFixed(2)}; picker − select ${(p50 - f50).toFixed(1)} ms (goal < ${FRAME_MS.toFixed(1)} ms)\n`,
  );
  if (p50 - f50 >= FRAME_MS) process.exitCode = 1;
} finally {
  await app.stop();
  await display.stop();
}

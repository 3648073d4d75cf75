// The player picker with 1000 players in the real program: from a text typed into the field to
// the painted frame (a requestAnimationFrame, then a task) with the list following it, against a
// floor that does the same work the plainest way, in the same page, measured the same way: the same
// names folded once (lower case, accents and marks dropped, spaces collapsed, as the picker's index
// does), the typed text folded and matched against them the same way (those where it starts a word
// first, then the rest), and as many rows as the picker drew for that text written into a plain
// list. Goal: the picker within one frame (16.7 ms) of the floor, overall and at few matches.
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
  // handles), then the floor filters the same names for the same text and writes as many rows as
  // the picker drew; each is timed to its painted frame. Alternating the two lets both meet the
  // same load on the machine.
  const texts = [];
  for (let round = 0; round < ROUNDS; round++) for (let i = 1; i <= TYPED.length; i++) texts.push(TYPED.slice(0, i)), texts.push(TYPED.slice(0, TYPED.length - i));
  const { samples, floor } = await driver.executeAsyncScript(async (texts, n, done) => {
    const field = document.querySelector('[data-testid="score-entry"] [role="combobox"]');
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    const painted = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
    const names = Array.from({ length: n }, (_, i) => `Player ${i}`);
    // The picker's folding and ranking, written out plainly.
    const LETTERS = { ł: "l", ø: "o", ß: "ss", ẞ: "ss", đ: "d", ð: "d", æ: "ae", œ: "oe", ı: "i", þ: "th", ŋ: "n", ħ: "h", ŧ: "t", ĸ: "k", ſ: "s", ŀ: "l", ƒ: "f", ɨ: "i", ʉ: "u", ɇ: "e", ƀ: "b", ƶ: "z", ȥ: "z" };
    const foldable = new RegExp(`[${Object.keys(LETTERS).join("")}]`, "g");
    const fold = (text) => text.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase().replace(foldable, (l) => LETTERS[l]).replace(/\s+/g, " ").trim();
    const folded = names.map(fold);
    const atWordStart = (name, query) => {
      for (let at = name.indexOf(query); at >= 0; at = name.indexOf(query, at + 1)) if (at === 0 || " -'’.".includes(name[at - 1])) return true;
      return false;
    };
    const match = (typed) => {
      const query = fold(typed);
      if (query === "") return names;
      const first = [];
      const later = [];
      folded.forEach((name, i) => {
        if (name.includes(query)) (atWordStart(name, query) ? first : later).push(names[i]);
      });
      return first.concat(later);
    };
    const list = document.createElement("ul");
    Object.assign(list.style, { position: "fixed", right: "0", top: "0", width: "300px", margin: "0", listStyle: "none", background: "white" });
    document.body.append(list);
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
      const rows = options.length;
      t0 = performance.now();
      const matches = match(text);
      while (list.children.length < rows) list.append(document.createElement("li"));
      while (list.children.length > rows) list.lastChild.remove();
      for (let i = 0; i < rows; i++) list.children[i].textContent = matches[i] ?? "";
      list.dataset.count = String(matches.length);
      await painted();
      floor.push({ ms: performance.now() - t0, matches: matches.length });
    }
    list.remove();
    done({ samples, floor });
  }, texts, N);
  const widest = samples.find((s) => s.text === "P");
  if (!widest || widest.setsize !== N) throw new Error(`"P" should list all ${N} players: ${JSON.stringify(widest)}`);
  if (samples.find((s) => s.text === "Player 123")?.setsize !== 1) throw new Error(`"Player 123" should list one player`);

  const differ = samples.find((s, i) => s.setsize && s.setsize !== floor[i].matches);
  if (differ) throw new Error(`the floor matched another number of names than the picker for "${differ.text}"`);
  const [p25, p50, p75] = quartiles(samples.map((s) => s.ms));
  const [f25, f50, f75] = quartiles(floor.map((f) => f.ms));
  const widestMs = quartiles(samples.filter((s) => s.text === "P").map((s) => s.ms))[1];
  // The picker's cost over the floor text by text, overall and where few names match.
  const over = (keep) => quartiles(samples.map((s, i) => ({ d: s.ms - floor[i].ms, m: floor[i].matches })).filter(keep).map((x) => x.d));
  const [d25, d50, d75] = over(() => true);
  const [e25, e50, e75] = over((x) => x.m >= 1 && x.m <= 11);
  const [g25, g50, g75] = over((x) => x.m >= 100);
  process.stdout.write(
    `typed text to painted frame, ${N} players, ${samples.length} texts (median [quartiles]):\n` +
      `  player picker:     ${p50.toFixed(1)} ms [${p25.toFixed(1)}, ${p75.toFixed(1)}]; at ${N} matches ${widestMs.toFixed(1)} ms, drawing ${widest.shown} rows\n` +
      `  floor (same filter, same rows, plain list): ${f50.toFixed(1)} ms [${f25.toFixed(1)}, ${f75.toFixed(1)}]\n` +
      `  picker − floor, text by text: ${d50.toFixed(1)} ms [${d25.toFixed(1)}, ${d75.toFixed(1)}]; at 1–11 matches ${e50.toFixed(1)} ms [${e25.toFixed(1)}, ${e75.toFixed(1)}]; at 100 or more ${g50.toFixed(1)} ms [${g25.toFixed(1)}, ${g75.toFixed(1)}]\n` +
      `ratio ${(p50 / f50).toFixed(2)}; goal picker − floor < ${FRAME_MS.toFixed(1)} ms overall and at 1–11 matches: ${d50 < FRAME_MS && e50 < FRAME_MS ? "met" : "MISSED"}\n`,
  );
  if (d50 >= FRAME_MS || e50 >= FRAME_MS) process.exitCode = 1;
} finally {
  await app.stop();
  await display.stop();
}

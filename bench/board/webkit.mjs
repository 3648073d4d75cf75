// The same full board (1000 players, 1000 latest scores, 1000 rows) in the real
// program: the longest frame while the preview redraws after a score-store
// change (Undo of a score reloads the game's scores), against the longest frame
// of an equally long idle stretch measured in the same run. Run with
// `node bench/board/webkit.mjs` after building scorinda-e2e.
import { By, Key, until } from "../../e2e/node_modules/selenium-webdriver/index.js";
import { App, Display } from "../../e2e/harness.mjs";

const N = 1000;
const db = "sqlite:scorin.db";
const sf = (n) => (132633958809604096n + BigInt(n) * 4096n).toString();

const display = await Display.start();
const app = await App.start(display);
const { driver } = app;
const sql = async (query, values = []) => {
  const result = await app.invoke("plugin:sql|execute", { db, query, values });
  if (!result.ok) throw new Error(JSON.stringify(result));
};

try {
  await driver.wait(until.elementLocated(By.xpath("//*[normalize-space(.)='Game Tables & Displays']")), 20000);
  const game = sf(900000);
  await sql("insert into games (snowflake, name, description, data) values (?, ?, ?, ?)", [
    game, "Marathon", "", { units: ["points"], displays: [{ title: "Marathon", rows: String(N) }] },
  ]);
  // Generated numbers only: the values go into the statement as they are.
  const players = Array.from({ length: N }, (_, i) => `('${sf(i)}', 'Player ${i}', '{}')`).join(",");
  await sql(`insert into players (snowflake, name, data) values ${players}`);
  const scores = Array.from({ length: N }, (_, i) => `('${sf(100000 + i)}', '${sf(i)}', '${game}', 'points', ${(i * 7919) % 1000003})`).join(",");
  await sql(`insert into scores (snowflake, player, game, unit, amount) values ${scores}`);

  await driver.findElement(By.css('nav [aria-label="Players"]')).click();
  await driver.findElement(By.css('nav [aria-label="Games"]')).click();
  await driver.wait(until.elementLocated(By.xpath("//h3[normalize-space(.)='Marathon']")), 20000).click();
  const entryRows = () => driver.executeScript(() => document.querySelectorAll('[data-testid="display-preview"] [data-row="entry"]').length);
  await driver.wait(async () => (await entryRows()) === N, 30000);

  // One score on top, entered from the keyboard, so that Undo has something to take back.
  const amount = await driver.findElement(By.css('input[name="amount"]'));
  await amount.click();
  await amount.sendKeys("5000000", Key.TAB, "Player 0");
  // Enter once the picker holds the name that only the first player matches.
  const chosen = () => driver.executeScript(() => document.querySelector('[data-testid="score-entry"] [role="combobox"]')?.value);
  await driver.wait(async () => (await chosen()) === "Player 0", 20000).catch(async (e) => {
    throw new Error(`the player select shows ${JSON.stringify(await chosen())}: ${e.message}`);
  });
  await driver.actions().sendKeys(Key.ENTER).perform();
  const top = () => driver.executeScript(() => document.querySelector('[data-testid="display-preview"] [data-row="entry"]')?.textContent);
  await driver.wait(async () => (await top()) === "Player 05000000", 20000);
  await driver.sleep(1000);

  // Frames are recorded from inside the page.
  const record = (ms) =>
    driver.executeAsyncScript((ms, done) => {
      const frames = [];
      const start = performance.now();
      const step = (t) => {
        frames.push(t);
        if (t - start < ms) requestAnimationFrame(step);
        else {
          let longest = 0;
          for (let i = 1; i < frames.length; i++) longest = Math.max(longest, frames[i] - frames[i - 1]);
          done(longest);
        }
      };
      requestAnimationFrame(step);
    }, ms);

  const idle = await record(1500);
  const undo = await driver.findElement(By.xpath("//button[starts-with(normalize-space(.), 'Undo')]"));
  const during = record(1500);
  await undo.click();
  const redraw = await during;
  if ((await top()) === "Player 05000000") throw new Error("the board did not redraw");
  process.stdout.write(
    `longest frame while the ${N}-row board redraws: ${redraw.toFixed(1)} ms\n` +
      `longest frame while idle:                     ${idle.toFixed(1)} ms\n` +
      `ratio: ${(redraw / idle).toFixed(2)}\n`,
  );

  // The same board with every readability option switched on (stored, as the Config tab saves it):
  // the longest frame while it redraws with them, names fitted and all.
  await driver.sleep(1000);
  const idleAgain = await record(1500);
  const withOptions = record(3000);
  const board = { ranks: true, grouping: true, rightAlign: true, fitNames: true, growText: true, markNewest: true };
  await sql("update games set data = ? where snowflake = ?", [{ units: ["points"], displays: [{ title: "Marathon", rows: String(N), board }] }, game]);
  const ranked = () => driver.executeScript(() => document.querySelector('[data-testid="display-preview"] [data-row="entry"]')?.children.length);
  const optionsFrame = await withOptions;
  await driver.wait(async () => (await ranked()) === 3, 20000);
  process.stdout.write(
    `longest frame while it redraws with every option on: ${optionsFrame.toFixed(1)} ms\n` +
      `longest frame while idle:                            ${idleAgain.toFixed(1)} ms\n` +
      `ratio: ${(optionsFrame / idleAgain).toFixed(2)}\n`,
  );
} finally {
  await app.stop();
  await display.stop();
}

// Score to a board in a browser on the network, on the seeded database (BENCH_DB=season, the
// default: the game with 10 000 scores by 1000 players; or decade): from the moment the insert is
// sent to the painted frame (requestAnimationFrame, then a task) whose top row reads the new score,
// in Debian's Chromium over loopback and in a display window of the same program, per round; the
// display window is the floor. Both pages stamp `performance.timeOrigin + performance.now()`, one
// clock for every process of the machine.
//   node bench/network/board_latency.mjs        (needs build/scorinda-e2e, chromium, chromium-driver)
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Builder, By, until } from "../../e2e/node_modules/selenium-webdriver/index.js";
import chrome from "../../e2e/node_modules/selenium-webdriver/chrome.js";
import { App, Display } from "../../e2e/harness.mjs";
import { BENCH_DB, SCORED_GAME as GAME, benchDb, seedInto } from "../display/common.mjs";

const ROUNDS = 20;
const WARM_UP = 2;
const PORT = 18788;
const DB = "sqlite:scorin.db";
const [{ snowflake: PLAYER, name: PLAYER_NAME }] = benchDb.firstPlayers;
// An identifier as the program makes it (time since 2024-01-01 above worker 0, process 1, increment).
const snowflake = (increment) => String(((BigInt(Date.now()) - 1704067200000n) << 22n) | (1n << 12n) | BigInt(increment & 4095));

const quartiles = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const at = (q) => {
    const i = (s.length - 1) * q;
    return s[Math.floor(i)] + (s[Math.ceil(i)] - s[Math.floor(i)]) * (i - Math.floor(i));
  };
  return [at(0.25), at(0.5), at(0.75)];
};

// Page side: stamps the painted frame in which the top row reads `expected`.
function watchTopRow(expected) {
  const w = (window.__netBench = { seen: null });
  const check = () => {
    if (w.seen !== null || w.pending) return;
    if (document.querySelector('[data-row="entry"]')?.textContent === expected) {
      w.pending = true;
      observer.disconnect();
      requestAnimationFrame(() => setTimeout(() => (w.seen = performance.timeOrigin + performance.now())));
    }
  };
  const observer = new MutationObserver(check);
  observer.observe(document.documentElement, { subtree: true, childList: true, characterData: true });
  check();
}

const seen = (driver) => driver.executeScript("return window.__netBench.seen");

const display = await Display.start();
const profile = mkdtempSync(join(tmpdir(), "scorinda-bench-chromium-"));
let app;
let browser;
let status = 0;
try {
  app = await App.start(display, { prepare: seedInto });
  const { driver } = app;
  const sql = async (query, values = []) => {
    const r = await app.invoke("plugin:sql|execute", { db: DB, query, values });
    if (!("ok" in r)) throw new Error(`${query}: ${r.err}`);
  };
  await driver.wait(until.elementLocated(By.css("#root *")), 30000);
  const on = await app.invoke("network_set", { enabled: true, address: "127.0.0.1", port: PORT });
  if (!on.ok?.enabled) throw new Error(`the board server did not start: ${JSON.stringify(on)}`);
  const { ok: link } = await app.invoke("board_link", { game: GAME, renew: false });

  const controller = await driver.getWindowHandle();
  const before = await driver.getAllWindowHandles();
  await app.invoke("create_display_window", { game: GAME, width: 800, height: 600 });
  const shown = await app.waitFor(async () => (await driver.getAllWindowHandles()).find((h) => !before.includes(h)), "the display window");

  process.env.SE_OFFLINE = "true";
  browser = await new Builder()
    .forBrowser("chrome")
    .setChromeOptions(
      new chrome.Options().setChromeBinaryPath("/usr/bin/chromium").addArguments("--headless=new", "--no-sandbox", "--disable-gpu",
        "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run", `--user-data-dir=${profile}`,
        "--window-size=800,600"),
    )
    .setChromeService(new chrome.ServiceBuilder("/usr/bin/chromedriver"))
    .build();
  const opening = Date.now();
  await browser.get(`http://127.0.0.1:${PORT}${link.path}`);
  await browser.wait(until.elementLocated(By.css('[data-row="entry"]')), 90000);
  console.log(`the board's page in Chromium, opened to its first row: ${Date.now() - opening} ms (once)`);

  const net = [];
  const local = [];
  const ratios = [];
  for (let round = 0; round < ROUNDS + WARM_UP; round++) {
    // Each round's score is above every seeded one (below 1 000 000) and the rounds before it.
    const amount = 2000000 + round;
    const expected = `${PLAYER_NAME}${amount}`;
    await browser.executeScript(watchTopRow, expected);
    await driver.switchTo().window(shown);
    await driver.executeScript(watchTopRow, expected);
    await driver.switchTo().window(controller);
    const t0 = await driver.executeScript("return performance.timeOrigin + performance.now()");
    await sql("insert into scores (snowflake, player, game, unit, amount) values (?, ?, ?, 'points', ?)", [snowflake(round), PLAYER, GAME, amount]);
    const inBrowser = await app.waitFor(async () => seen(browser), "the row in Chromium", 10000);
    await driver.switchTo().window(shown);
    const inWindow = await app.waitFor(async () => seen(driver), "the row in the display window", 10000);
    await driver.switchTo().window(controller);
    if (round < WARM_UP) continue;
    net.push(inBrowser - t0);
    local.push(inWindow - t0);
    ratios.push((inBrowser - t0) / Math.max(inWindow - t0, 0.1));
  }
  const show = (name, xs, unit = " ms") => {
    const [q1, m, q3] = quartiles(xs);
    console.log(`  ${name.padEnd(34)} median ${m.toFixed(1)}${unit}  (quartiles ${q1.toFixed(1)} – ${q3.toFixed(1)})`);
  };
  console.log(`database: ${BENCH_DB} (${benchDb.games} games, ${benchDb.players} players, ${benchDb.scores} scores; the game shown has ${benchDb.scoredGame.scores}), seed ${benchDb.seed}`);
  console.log(`Score to board, ${ROUNDS} rounds after ${WARM_UP} warm-up, insert sent → painted frame:`);
  show("Chromium over loopback", net);
  show("display window (floor)", local);
  show("ratio Chromium / display window", ratios, "");
  const [, ratio] = quartiles(ratios);
  console.log(`goal: ratio ≤ 2 — ${ratio <= 2 ? "met" : "NOT met"}; Chromium median ≤ 100 ms — ${quartiles(net)[1] <= 100 ? "met" : "NOT met"}`);
  await app.invoke("network_set", { enabled: false, address: "127.0.0.1", port: PORT });
  if (ratio > 2) status = 1;
} catch (e) {
  console.error(e);
  if (app) console.error(app.output);
  status = 1;
} finally {
  await browser?.quit().catch(() => {});
  rmSync(profile, { recursive: true, force: true });
  await app?.stop();
  await display.stop();
}
process.exit(status);

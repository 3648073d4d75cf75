// A long night on the real-sized database (1000 games, 1000 players, 100 rosters, 10 000 scores for
// one game), in one run of the real program, memory as the whole process tree's PSS (USS beside it;
// each figure the median of several samples once settled):
//   scores     1000 scores entered through the controller's score entry as an operator types them
//              (amount, Tab to the player, its first letter, Enter): PSS after 1000 against after
//              the first 10. Goal <= 1.15.
//   windows    3 cycles of opening 20 display windows (each until its board is painted) and
//              closing them: PSS after each cycle against before the first. Goal <= 1.1.
//   responsive a command's round trip in the controller (a select of one game) while 20 display
//              windows load, against the same when idle, in alternating rounds. Goal <= 3.
//   node bench/display/night.mjs [scores]       (needs build/scorinda-e2e; BENCH_DB=season|decade)
import { By, Key, until } from "../../e2e/node_modules/selenium-webdriver/index.js";
import { App, Display } from "../../e2e/harness.mjs";
import { DB, SCORED_GAME, SCORED_GAME_NAME, median, paintedBoard, seedInto, seededGame, sleep, spread, treeMemory, waitQuiet } from "./common.mjs";

const SCORES = Number(process.argv[2] ?? 1000);
const WINDOWS = 20;
const CYCLES = 3;
const RESPONSIVE_ROUNDS = 9;
const SETTLE_MS = 4000;
const SAMPLES = 5;
// Which parts run (all by default), e.g. BENCH_PARTS=scores.
const PARTS = (process.env.BENCH_PARTS ?? "responsive,windows,scores").split(",");

// Memory once settled: the median of a few samples a second apart.
async function settled(app) {
  await sleep(SETTLE_MS);
  const samples = [];
  for (let i = 0; i < SAMPLES; i++) {
    if (i) await sleep(1000);
    samples.push(treeMemory(app.programPid()));
  }
  return { pss: median(samples.map((s) => s.pss)), uss: median(samples.map((s) => s.uss)) };
}
const mib = (m) => `PSS ${m.pss.toFixed(1)} MiB, USS ${m.uss.toFixed(1)} MiB`;

async function openGameView(app, name) {
  const { driver } = app;
  await driver.findElement(By.css('nav [aria-label="Players"]')).click();
  await driver.findElement(By.css('nav [aria-label="Games"]')).click();
  await app.waitFor(async () => {
    if (await driver.executeScript(() => !!document.querySelector('[data-testid="score-entry"]'))) return true;
    const [card] = await driver.findElements(By.xpath(`//h3[normalize-space(.)='${name}']`));
    // The card may sit below the list's fold: bring it into view, then click it.
    if (card) await driver.executeScript((el) => (el.scrollIntoView({ block: "center" }), el.click()), card);
    return false;
  }, `the view of ${name}`, 30000);
}

async function enterScores(app, count, onProgress) {
  const { driver } = app;
  const amountInput = await driver.findElement(By.css('[data-testid="score-entry"] input[name="amount"]'));
  await driver.executeScript((el) => el.scrollIntoView({ block: "center" }), amountInput);
  await amountInput.click();
  for (let i = 1; i <= count; i++) {
    const amount = 3000000 + i;
    // Focus is back in the amount after every add.
    await driver.switchTo().activeElement().sendKeys(String(amount), Key.TAB, "B", Key.ENTER);
    await app.waitFor(
      () => driver.executeScript((a) => document.querySelector('[data-testid="last-added"] span')?.textContent?.startsWith(`${a} for `), amount),
      `score ${i} confirmed`,
    );
    await onProgress(i);
  }
}

// Opens `WINDOWS` display windows from the controller page at once; with `probe`, the page
// meanwhile times its own select round trips (ms) until every call has answered and `tailMs` more.
function openWindows(driver, games, probe, tailMs) {
  return driver.executeAsyncScript(
    async (games, probe, tailMs, db, done) => {
      const times = [];
      let running = probe;
      const measure = async () => {
        while (running) {
          const start = performance.now();
          await window.shell.invoke("plugin:sql|select", { db, query: "select * from games where snowflake = ?", values: [games[0]] });
          times.push(performance.now() - start);
          await new Promise((r) => setTimeout(r, 10));
        }
      };
      const probing = measure();
      const made = await Promise.allSettled(games.map((game) => window.shell.invoke("create_display_window", { game, width: 1024, height: 800 })));
      await new Promise((r) => setTimeout(r, tailMs));
      running = false;
      await probing;
      done({ failed: made.filter((m) => m.status === "rejected").map((m) => String(m.reason)), times });
    },
    games,
    probe,
    tailMs,
    DB,
  );
}

async function idleRoundTrips(driver, games, n) {
  return driver.executeAsyncScript(
    async (game, n, db, done) => {
      const times = [];
      for (let i = 0; i < n; i++) {
        const start = performance.now();
        await window.shell.invoke("plugin:sql|select", { db, query: "select * from games where snowflake = ?", values: [game] });
        times.push(performance.now() - start);
        await new Promise((r) => setTimeout(r, 10));
      }
      done(times);
    },
    games[0],
    n,
    DB,
  );
}

// Waits until every display window's board is painted, then closes them all.
async function paintThenClose(app) {
  const { driver } = app;
  const handles = (await driver.getAllWindowHandles()).filter((h) => h !== app.mainHandle);
  for (const handle of handles) {
    await driver.switchTo().window(handle);
    await app.waitFor(() => paintedBoard(driver).catch(() => null), "a display window's board", 60000);
  }
  for (const handle of handles) {
    await driver.switchTo().window(handle);
    await driver.close();
  }
  await driver.switchTo().window(app.mainHandle);
  await app.waitFor(async () => (await driver.getAllWindowHandles()).length === 1, "the display windows closed");
  return handles.length;
}

const display = await Display.start();
let app;
let status = 0;
try {
  app = await App.start(display, { prepare: seedInto });
  const { driver } = app;
  await driver.wait(until.elementLocated(By.xpath("//*[normalize-space(.)='Game Tables & Displays']")), 30000);
  const games = Array.from({ length: WINDOWS }, (_, i) => seededGame(i + 1));
  await waitQuiet(driver);

  // Responsiveness first, while the program is fresh: idle and loading rounds alternate.
  const idle = [];
  const loading = [];
  for (let round = 0; round < (PARTS.includes("responsive") ? RESPONSIVE_ROUNDS : 0); round++) {
    idle.push(median(await idleRoundTrips(driver, games, 30)));
    const opened = await openWindows(driver, games, true, 1500);
    if (opened.failed.length) throw new Error(`display windows refused: ${opened.failed.join("; ")}`);
    loading.push(median(opened.times));
    const closed = await paintThenClose(app);
    if (closed !== WINDOWS) throw new Error(`${closed} display windows opened, not ${WINDOWS}`);
    console.error(`responsive round ${round + 1}: idle ${idle.at(-1).toFixed(2)} ms, while loading ${loading.at(-1).toFixed(2)} ms (${opened.times.length} calls)`);
  }

  // Opening and closing 20 display windows, three times.
  const before = PARTS.includes("windows") ? await settled(app) : undefined;
  const afterCycles = [];
  for (let cycle = 1; cycle <= (PARTS.includes("windows") ? CYCLES : 0); cycle++) {
    const opened = await openWindows(driver, games, false, 0);
    if (opened.failed.length) throw new Error(`display windows refused: ${opened.failed.join("; ")}`);
    await paintThenClose(app);
    afterCycles.push(await settled(app));
    console.error(`cycle ${cycle}: ${mib(afterCycles.at(-1))}`);
  }

  // Scores through the form, on the game with 10 000 scores.
  let afterTen;
  let afterAll;
  if (PARTS.includes("scores")) {
    await openGameView(app, SCORED_GAME_NAME);
    await enterScores(app, SCORES, async (i) => {
      if (i === 10) afterTen = await settled(app);
      else if (i % 100 === 0) console.error(`after ${i} scores: ${mib(treeMemory(app.programPid()))}`);
    });
    afterAll = await settled(app);
    const stored = await app.invoke("plugin:sql|select", { db: DB, query: "select count(*) as n from scores where game = ? and amount > 3000000", values: [SCORED_GAME] });
    if (stored.ok?.[0]?.n !== SCORES) throw new Error(`${stored.ok?.[0]?.n} scores stored, not ${SCORES}`);
  }

  console.log(`a long night on the real-sized database (memory: whole process tree, medians of ${SAMPLES} samples once settled):`);
  if (idle.length) {
    const ratios = idle.map((x, i) => loading[i] / x);
    const responsive = median(ratios);
    console.log(`  a command's round trip (select of one game), medians of ${RESPONSIVE_ROUNDS} alternating rounds [25th-75th percentile]:`);
    console.log(`    idle: ${spread(idle, 2)} ms; while ${WINDOWS} display windows load: ${spread(loading, 2)} ms`);
    console.log(`    ratio per round: ${spread(ratios, 2)}; goal <= 3: ${responsive <= 3 ? "met" : "MISSED"}`);
    if (responsive > 3) status = 1;
  }
  if (afterCycles.length) {
    console.log(`  opening and closing ${WINDOWS} display windows, ${CYCLES} cycles:`);
    console.log(`    before: ${mib(before)}`);
    afterCycles.forEach((m, i) => console.log(`    after cycle ${i + 1}: ${mib(m)} (${(m.pss / before.pss).toFixed(3)} x before)`));
    const cycles = afterCycles.at(-1).pss / before.pss;
    console.log(`    goal after the last cycle <= 1.1 x before: ${cycles <= 1.1 ? "met" : "MISSED"}`);
    if (cycles > 1.1) status = 1;
  }
  if (afterAll) {
    const scores = afterAll.pss / afterTen.pss;
    console.log(`  ${SCORES} scores through the form: after 10 ${mib(afterTen)}; after ${SCORES} ${mib(afterAll)} (${scores.toFixed(3)} x)`);
    console.log(`    goal <= 1.15 x: ${scores <= 1.15 ? "met" : "MISSED"}`);
    if (scores > 1.15) status = 1;
  }
} catch (e) {
  console.error(`could not measure: ${e.stack ?? e}\n--- program output ---\n${app?.output ?? ""}`);
  status = 1;
} finally {
  await app?.stop();
  await display.stop();
}
process.exit(status);

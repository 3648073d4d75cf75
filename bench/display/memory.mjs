// Display windows' memory and opening time, on an empty database and on the real-sized one (1000
// games, 1000 players, 100 rosters, 10 000 scores for the game shown). Memory is of the whole
// process tree (the program with its WebKit web and network processes): PSS, and USS beside it,
// with the controller window alone and with one display window showing a board, against one bare
// GTK + WebKit window on an empty page. Opening time runs from the controller's call of
// create_display_window to the display window's board painted (its frame after the rows drew).
// Rounds alternate bare, empty, real-sized; figures are medians with quartiles.
//   node bench/display/memory.mjs [rounds]   (needs build/scorinda-e2e, build/bench/shell/*)
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By, until } from "../../e2e/node_modules/selenium-webdriver/index.js";
import { App, buildDir, Display } from "../../e2e/harness.mjs";
import { DB, SCORED_GAME, pageNow, paintedBoard, seedInto, sleep, spread, treeMemory, waitQuiet } from "./common.mjs";

const ROUNDS = Math.max(9, Number(process.argv[2] ?? 9));
const SETTLE_MS = 3000;

async function bare(display) {
  const home = mkdtempSync(join(tmpdir(), "scorinda-bare-"));
  const marker = join(home, "ready");
  const child = spawn(join(buildDir, "bench", "shell", "bench_bare_window"), [marker], {
    env: { ...process.env, DISPLAY: display.name, HOME: home, XDG_CONFIG_HOME: join(home, "config") },
    stdio: "ignore",
  });
  while (!existsSync(marker)) await sleep(10);
  await sleep(SETTLE_MS);
  const figure = treeMemory(child.pid);
  child.kill("SIGTERM");
  await new Promise((r) => child.once("exit", r));
  rmSync(home, { recursive: true, force: true });
  return figure;
}

async function ours(display, real) {
  const app = await App.start(display, real ? { prepare: seedInto } : {});
  try {
    const { driver } = app;
    await driver.wait(until.elementLocated(By.xpath("//*[normalize-space(.)='Game Tables & Displays']")), 30000);
    let game = SCORED_GAME;
    if (!real) {
      game = "1326339588096000001";
      await app.invoke("plugin:sql|execute", { db: DB, query: "insert into games (snowflake, name, data) values (?, 'Pinball', '{}')", values: [game] });
    }
    // As an operator opens a display window: the controller is up and done with its first work.
    await waitQuiet(driver);
    await sleep(SETTLE_MS);
    const alone = treeMemory(app.programPid());
    const t0 = await pageNow(driver);
    await app.invoke("create_display_window", { game, width: 1024, height: 800 });
    const handle = await app.waitFor(async () => (await driver.getAllWindowHandles()).find((h) => h !== app.mainHandle), "display");
    await driver.switchTo().window(handle);
    const painted = await app.waitFor(() => paintedBoard(driver).catch(() => null), "the display window's board", 30000);
    const rows = await driver.findElements(By.css('[data-testid="display-board"] [data-row="entry"]'));
    if (real && rows.length !== 10) throw new Error(`the real-sized board shows ${rows.length} rows, not 10`);
    await sleep(SETTLE_MS);
    const withDisplay = treeMemory(app.programPid());
    return { alone, withDisplay, open: painted - t0 };
  } finally {
    await app.stop();
  }
}

const display = await Display.start();
let status = 0;
try {
  const rounds = [];
  for (let i = 0; i < ROUNDS; i++) {
    const round = { floor: await bare(display), empty: await ours(display, false), real: await ours(display, true) };
    rounds.push(round);
    const r = (x) => x.toFixed(0);
    console.error(
      `round ${i + 1}: bare ${r(round.floor.pss)} MiB; empty ${r(round.empty.alone.pss)} -> ${r(round.empty.withDisplay.pss)} MiB, ` +
        `opened in ${r(round.empty.open)} ms; real-sized ${r(round.real.alone.pss)} -> ${r(round.real.withDisplay.pss)} MiB, opened in ${r(round.real.open)} ms`,
    );
  }
  const col = (f) => rounds.map(f);
  const floor = col((r) => r.floor.pss);
  console.log(`display windows, ${ROUNDS} alternating rounds; medians [25th-75th percentile]; memory ${SETTLE_MS / 1000} s after drawing:`);
  console.log(`  bare GTK + WebKit window, empty page: PSS ${spread(floor)} MiB, USS ${spread(col((r) => r.floor.uss))} MiB in ${rounds[0].floor.processes} processes`);
  for (const kind of ["empty", "real"]) {
    const name = kind === "empty" ? "empty database" : "real-sized database";
    for (const [what, key] of [["controller alone", "alone"], ["controller + one display window", "withDisplay"]]) {
      console.log(
        `  ${name}, ${what}: PSS ${spread(col((r) => r[kind][key].pss))} MiB (${spread(col((r) => r[kind][key].pss / r.floor.pss), 2)} x bare), ` +
          `USS ${spread(col((r) => r[kind][key].uss))} MiB`,
      );
    }
    console.log(
      `  ${name}, the display window adds: PSS ${spread(col((r) => r[kind].withDisplay.pss - r[kind].alone.pss))} MiB, ` +
        `USS ${spread(col((r) => r[kind].withDisplay.uss - r[kind].alone.uss))} MiB; opens in ${spread(col((r) => r[kind].open), 0)} ms`,
    );
  }
  const adds = col((r) => r.real.withDisplay.pss - r.real.alone.pss).sort((a, b) => a - b)[ROUNDS >> 1];
  const openRatio = col((r) => r.real.open / r.empty.open);
  const ratio = openRatio.sort((a, b) => a - b)[ROUNDS >> 1];
  console.log(`  opening, real-sized / empty database (per round): ${spread(openRatio, 2)}`);
  const met = adds <= 25 && ratio <= 1.2;
  console.log(`  goal: a display window adds <= 25 MiB and opens in <= 1.2 x the empty-database time with the real-sized database: ${met ? "met" : "MISSED"}`);
} catch (e) {
  console.error(`could not measure: ${e.stack ?? e}`);
  status = 1;
} finally {
  await display.stop();
}
process.exit(status);

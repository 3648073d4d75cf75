// The long night of night.mjs, measured on the program as shipped (no WebDriver, no automation, no
// inspector): build/bench/shell/bench_shipped_probe is the program with bench/display/
// shipped_probe.js added to its pages, driven through real key presses (xdotool) under Xvfb with
// openbox; the pages report over the program's standard output. Display windows are closed as an
// operator closes them (Alt+F4 to the window manager).
// Memory is PSS as the goals state it, and anonymous memory beside it: PSS splits shared library
// pages among every process mapping them, so it moves when other WebKit programs run on the machine;
// anonymous memory (script heaps, malloc) does not.
//   node bench/display/night_shipped.mjs [scores]   (needs build/bench/shell/bench_shipped_probe; BENCH_DB=season|decade)
//   BENCH_PARTS=responsive,cycles,scores picks parts (add "events" for what change events and
//   board reloads alone hold, "picker" for the player picker's searches alone); BENCH_SETTLE_MS, BENCH_REPORT_EVERY (scores).
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { buildDir, Display } from "../../e2e/harness.mjs";
import { benchDb, median, seedInto, sleep, spread, treeMemory } from "./common.mjs";

const SCORES = Number(process.argv[2] ?? 1000);
const WINDOWS = 20;
const CYCLES = 3;
const RESPONSIVE_ROUNDS = Number(process.env.BENCH_RESPONSIVE_ROUNDS ?? 9);
const SETTLE_MS = Number(process.env.BENCH_SETTLE_MS ?? 4000);
const SAMPLES = 5;
// BENCH_PARTS picks parts of the night (responsive,cycles,scores) when looking into one of them.
const PARTS = new Set((process.env.BENCH_PARTS ?? "responsive,cycles,scores").split(","));
const here = dirname(fileURLToPath(import.meta.url));

const display = await Display.start();
const env = { ...process.env, DISPLAY: display.name };
const xdotool = (...args) => execFileSync("xdotool", args, { env }).toString().trim();
const windowsNamed = (name) => {
  try {
    return xdotool("search", "--name", `^${name}$`).split("\n").filter(Boolean);
  } catch {
    return []; // none
  }
};

const home = mkdtempSync(join(tmpdir(), "scorinda-shipped-"));
const app = { dbFile: join(home, "config", "scorda", "scorin.db") };
seedInto(app);
const probe = join(home, "probe.js");
writeFileSync(probe, `const seeded = ${JSON.stringify(benchDb)};\n${readFileSync(join(here, "shipped_probe.js"), "utf8")}`);
const program = spawn(join(buildDir, "bench", "shell", "bench_shipped_probe"), [probe], {
  env: { ...env, HOME: home, XDG_CONFIG_HOME: join(home, "config") },
  stdio: ["ignore", "pipe", "pipe"],
});
let output = "";
const reports = [];
let buffered = "";
program.stdout.on("data", (chunk) => {
  buffered += chunk;
  for (let end; (end = buffered.indexOf("\n")) >= 0; buffered = buffered.slice(end + 1)) {
    const line = buffered.slice(0, end);
    if (line.startsWith("bench: ")) reports.push(JSON.parse(line.slice(7)));
    else output += `${line}\n`;
  }
});
program.stderr.on("data", (chunk) => (output += chunk));

async function next(key, timeoutMs = 120000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const at = reports.findIndex((r) => key in r || "failure" in r);
    if (at >= 0) {
      const [found] = reports.splice(at, 1);
      if ("failure" in found) throw new Error(found.failure);
      return found;
    }
    if (Date.now() > end || program.exitCode !== null) throw new Error(`no "${key}" report\n${output}`);
    await sleep(5);
  }
}
const press = (...keys) => {
  const [controller] = windowsNamed("Scorinda");
  xdotool("windowactivate", "--sync", controller);
  xdotool("key", "--clearmodifiers", ...keys);
};
async function settled() {
  await sleep(SETTLE_MS);
  const samples = [];
  for (let i = 0; i < SAMPLES; i++) {
    if (i) await sleep(1000);
    samples.push(treeMemory(program.pid));
  }
  const of = (field) => median(samples.map((s) => s[field]));
  return { pss: of("pss"), uss: of("uss"), anon: of("anon") };
}
const mib = (m) => `PSS ${m.pss.toFixed(1)} MiB, USS ${m.uss.toFixed(1)} MiB, anonymous ${m.anon.toFixed(1)} MiB`;

// Display windows are titled by their game ("<name> — Scorinda"), or "Scorinda Display" until it is known.
const DISPLAY_TITLES = "(Scorinda Display|.* — Scorinda)";

// Waits for every display window's board, then closes each as an operator does.
async function paintThenClose(whileOpen) {
  for (let i = 0; i < WINDOWS; i++) await next("painted");
  if (whileOpen) await whileOpen();
  for (const id of windowsNamed(DISPLAY_TITLES)) {
    xdotool("windowactivate", "--sync", id);
    xdotool("key", "--clearmodifiers", "alt+F4");
  }
  const end = Date.now() + 30000;
  while (windowsNamed(DISPLAY_TITLES).length > 0) {
    if (Date.now() > end) throw new Error("the display windows did not close");
    await sleep(100);
  }
}

let status = 0;
try {
  await next("loaded", 60000);
  // The controller makes its thousand games' pictures in idle slices after its first drawing.
  await sleep(15000);

  const idle = [];
  const loading = [];
  for (let round = 0; PARTS.has("responsive") && round < RESPONSIVE_ROUNDS; round++) {
    press("F3");
    idle.push((await next("idle")).idle);
    press("F4");
    const opened = await next("loading");
    if (opened.opened !== WINDOWS) throw new Error(`${opened.opened} display windows opened, not ${WINDOWS}`);
    loading.push(opened.loading);
    await paintThenClose();
    console.error(
      `responsive round ${round + 1}: idle ${idle.at(-1).toFixed(2)} ms, while loading ${loading.at(-1).toFixed(2)} ms ` +
        `(${opened.calls} calls; the controller page's event loop held up to ${opened.lag.toFixed(0)} ms)`,
    );
  }

  const before = await settled();
  // What per-write work costs by itself: change events alone (F6), and change events that reload
  // the boards shown (F7, once the game's view is open below).
  const events = [];
  if (PARTS.has("events")) {
    const start = await settled();
    press("F6");
    await next("written", 600000);
    events.push(["1000 change events that reload nothing", start, await settled()]);
  }
  const afterCycles = [];
  const open = [];
  for (let cycle = 1; PARTS.has("cycles") && cycle <= CYCLES; cycle++) {
    press("F2");
    await next("opened");
    await paintThenClose(async () => {
      open.push(await settled());
      const each = treeMemory(program.pid).byProcess.map((p) => `${p.name} ${p.pss.toFixed(0)}/${p.anon.toFixed(0)}`).join(", ");
      console.error(`${WINDOWS} windows open: ${mib(open.at(-1))} (PSS/anonymous: ${each})`);
    });
    afterCycles.push(await settled());
    console.error(`cycle ${cycle}: ${mib(afterCycles.at(-1))}`);
  }

  press("F5");
  if (!(await next("ready")).ready) throw new Error("the amount field did not take the focus");
  if (PARTS.has("events")) {
    let start = await settled();
    for (let round = 1; round <= 3; round++) {
      press("F7");
      await next("written", 600000);
      const after = await settled();
      events.push([`1000 score writes that reload the shown board (${round} of 3)`, start, after]);
      start = after;
    }
  }
  if (PARTS.has("picker")) {
    // The player picker alone: the same keys as an entry, then the text cleared instead of Enter.
    let start = await settled();
    for (let round = 1; round <= 2; round++) {
      for (let i = 0; i < 500; i++) {
        xdotool("key", "Tab");
        xdotool("type", "--delay", "1", "0001");
        xdotool("key", "ctrl+a", "BackSpace", "shift+Tab");
      }
      const after = await settled();
      events.push([`500 picker searches, nothing stored (${round} of 2)`, start, after]);
      start = after;
    }
  }
  let afterTen;
  let afterHundred;
  for (let i = 1; PARTS.has("scores") && i <= SCORES; i++) {
    const amount = 3000000 + i;
    // As the operator types: the amount, Tab to the player, letters naming one player, Enter.
    xdotool("type", "--delay", "1", String(amount));
    xdotool("key", "Tab");
    xdotool("type", "--delay", "1", "0001");
    xdotool("key", "Return");
    const { added, nodes } = await next("added", 30000);
    if (!added.startsWith(`${amount} for `)) throw new Error(`score ${i}: the form confirmed "${added}"`);
    if (i === 10) afterTen = await settled();
    else if (i === 100) afterHundred = await settled();
    else if (i % Number(process.env.BENCH_REPORT_EVERY ?? 100) === 0) {
      const now = treeMemory(program.pid);
      const each = now.byProcess.map((p) => `${p.name} ${p.pss.toFixed(0)}/${p.anon.toFixed(0)}`).join(", ");
      console.error(`after ${i} scores: ${mib(now)} (PSS/anonymous: ${each}); ${nodes} elements in the page`);
    }
  }

  console.log(`a long night on the program as shipped (no WebDriver), real-sized database; memory: whole process tree, medians of ${SAMPLES} samples once settled:`);
  if (PARTS.has("responsive")) {
    const ratios = idle.map((x, i) => loading[i] / x);
    console.log(`  a command's round trip (select of one game), ${RESPONSIVE_ROUNDS} alternating rounds, medians [25th-75th percentile]:`);
    console.log(`    idle: ${spread(idle, 2)} ms; while ${WINDOWS} display windows load: ${spread(loading, 2)} ms; ratio per round ${spread(ratios, 2)}`);
    const responsive = median(ratios);
    console.log(`    goal <= 3: ${responsive <= 3 ? "met" : "MISSED"}`);
    if (responsive > 3) status = 1;
  }
  if (PARTS.has("cycles")) {
    console.log(`  opening and closing ${WINDOWS} display windows, ${CYCLES} cycles: before ${mib(before)}`);
    const added = open.map((m) => (m.pss - before.pss) / WINDOWS);
    const addedAnon = open.map((m) => (m.anon - before.anon) / WINDOWS);
    console.log(`    with the ${WINDOWS} windows open, each adds PSS ${spread(added)} MiB, anonymous ${spread(addedAnon)} MiB (medians [quartiles] of the cycles)`);
    afterCycles.forEach((m, i) => console.log(`    after cycle ${i + 1}: ${mib(m)} (${(m.pss / before.pss).toFixed(3)} x before)`));
    const cycles = afterCycles.at(-1).pss / before.pss;
    console.log(`    goal after the last cycle <= 1.1 x before: ${cycles <= 1.1 ? "met" : "MISSED"}`);
    if (cycles > 1.1) status = 1;
  }
  for (const [what, before, after] of events) console.log(`  ${what}: ${mib(before)} -> ${mib(after)}`);
  if (PARTS.has("scores")) {
    const afterAll = await settled();
    const scores = afterAll.pss / afterTen.pss;
    console.log(`  ${SCORES} scores typed into the form: after 10 ${mib(afterTen)}; after ${SCORES} ${mib(afterAll)}`);
    console.log(`    PSS ${scores.toFixed(3)} x after 10 (goal <= 1.15: ${scores <= 1.15 ? "met" : "MISSED"}); anonymous ${(afterAll.anon / afterTen.anon).toFixed(3)} x`);
    // The page's script heap grows to its working size over the first hundred or so; after that
    // a night that holds on to what it entered would go on growing.
    if (afterHundred) console.log(`    after 100 ${mib(afterHundred)}; after ${SCORES} vs after 100: PSS ${(afterAll.pss / afterHundred.pss).toFixed(3)} x, anonymous ${(afterAll.anon / afterHundred.anon).toFixed(3)} x`);
    if (scores > 1.15) status = 1;
  }
} catch (e) {
  console.error(`could not measure: ${e.stack ?? e}\n--- program output ---\n${output}`);
  status = 1;
} finally {
  program.kill("SIGTERM");
  await new Promise((r) => (program.exitCode !== null ? r() : program.once("exit", r)));
  await display.stop();
  rmSync(home, { recursive: true, force: true });
}
process.exit(status);

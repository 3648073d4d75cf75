// Memory of display windows: PSS of the whole process tree (the program with its WebKit web and
// network processes, from /proc/*/smaps_rollup) with the controller window alone and with one
// display window showing a board, against one bare GTK + WebKit window on an empty page, in one run.
//   node bench/display/memory.mjs        (needs build/scorinda-e2e and build/bench/shell/bench_bare_window)
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By, until } from "../../e2e/node_modules/selenium-webdriver/index.js";
import { App, buildDir, Display } from "../../e2e/harness.mjs";

const SETTLE_MS = 3000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function processTable() {
  const table = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const [state, parent] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (state !== "Z") table.set(Number(name), Number(parent));
    } catch {
      // gone meanwhile
    }
  }
  return table;
}

// PSS in MiB of `root` and all its descendants, and how many processes that is.
function treePss(root) {
  const table = processTable();
  const tree = new Set([root]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [pid, parent] of table) if (!tree.has(pid) && tree.has(parent)) (tree.add(pid), (grew = true));
  }
  let kib = 0;
  for (const pid of tree) {
    try {
      kib += Number(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+) kB/m)[1]);
    } catch {
      // gone meanwhile
    }
  }
  return { mib: kib / 1024, processes: tree.size };
}

async function bare(display) {
  const home = mkdtempSync(join(tmpdir(), "scorinda-bare-"));
  const marker = join(home, "ready");
  const child = spawn(join(buildDir, "bench", "shell", "bench_bare_window"), [marker], {
    env: { ...process.env, DISPLAY: display.name, HOME: home, XDG_CONFIG_HOME: join(home, "config") },
    stdio: "ignore",
  });
  while (!existsSync(marker)) await sleep(10);
  await sleep(SETTLE_MS);
  const figure = treePss(child.pid);
  child.kill("SIGTERM");
  await new Promise((r) => child.once("exit", r));
  rmSync(home, { recursive: true, force: true });
  return figure;
}

async function ours(display) {
  const app = await App.start(display);
  try {
    const { driver } = app;
    await driver.wait(until.elementLocated(By.css("#root *")), 30000);
    const game = "1326339588096000001";
    await app.invoke("plugin:sql|execute", {
      db: "sqlite:scorin.db",
      query: "insert into games (snowflake, name, data) values (?, 'Pinball', '{}')",
      values: [game],
    });
    await sleep(SETTLE_MS);
    const alone = treePss(app.programPid());
    await app.invoke("create_display_window", { game, width: 1024, height: 800 });
    const handle = await app.waitFor(async () => (await driver.getAllWindowHandles()).find((h) => h !== app.mainHandle), "display");
    await driver.switchTo().window(handle);
    await driver.wait(until.elementLocated(By.css('[data-testid="display-board"] [data-row="title"]')), 30000);
    await sleep(SETTLE_MS);
    const withDisplay = treePss(app.programPid());
    return { alone, withDisplay };
  } finally {
    await app.stop();
  }
}

// Alternating rounds; each figure is the median over them.
const ROUNDS = 3;
const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

const display = await Display.start();
try {
  const rounds = [];
  for (let i = 0; i < ROUNDS; i++) rounds.push({ floor: await bare(display), ...(await ours(display)) });
  const pick = (key) => ({ mib: median(rounds.map((r) => r[key].mib)), processes: rounds[0][key].processes });
  const [floor, alone, withDisplay] = [pick("floor"), pick("alone"), pick("withDisplay")];
  const ratio = withDisplay.mib / floor.mib;
  const line = (what, f) => `  ${what}: ${f.mib.toFixed(1)} MiB in ${f.processes} processes, ${(f.mib / floor.mib).toFixed(2)} x bare`;
  console.log(`memory (PSS of the whole process tree, ${SETTLE_MS / 1000} s after drawing), medians of ${ROUNDS} alternating rounds:`);
  console.log(`  bare GTK + WebKit window, empty page: ${floor.mib.toFixed(1)} MiB in ${floor.processes} processes`);
  console.log(line("controller window alone", alone));
  console.log(line("controller + one display window", withDisplay));
  const adds = median(rounds.map((r) => r.withDisplay.mib - r.alone.mib));
  console.log(`  the display window adds ${adds.toFixed(1)} MiB; goal controller + display <= 1.3 x bare: ${ratio <= 1.3 ? "met" : "missed"}`);
} finally {
  await display.stop();
}

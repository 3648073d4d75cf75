// What the display benchmarks share: the whole process tree's memory, the seeded database,
// summaries with their spread, and reading a board's painted frame.
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

export const DB = "sqlite:scorin.db";
/**
 * The seeded database the benchmarks run on, BENCH_DB=season (default) or decade, made once per
 * seed (BENCH_SEED) by bench/db/make, which says what each holds; `benchDb` carries the file's
 * path and what bench/db/make noted about it (the game with most scores, the first games and players).
 */
export const BENCH_DB = process.env.BENCH_DB || "season";
const benchDbFile = execFileSync(join(dirname(fileURLToPath(import.meta.url)), "..", "db", "make"), [BENCH_DB], { encoding: "utf8", stdio: ["ignore", "pipe", "inherit"] }).trim();
export const benchDb = { file: benchDbFile, ...JSON.parse(readFileSync(benchDbFile.replace(/\.db$/, ".json"), "utf8")) };
/** The game with the most scores (season: "Bench Game 0010", 10 000 scores by 1000 players, no roster). */
export const SCORED_GAME = benchDb.scoredGame.snowflake;
export const SCORED_GAME_NAME = benchDb.scoredGame.name;
/** The first seeded games by id, "Bench Game 0001" ... (i from 1). */
export const seededGame = (i) => benchDb.firstGames[i - 1];
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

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

/**
 * Memory of `root` and all its descendants in MiB: PSS (shared pages split among their users) and
 * USS (pages only these processes use), anonymous memory (heaps, which no other program on the machine
 * shares, so it does not move with them), from /proc/<pid>/smaps_rollup, and how many processes.
 */
export function treeMemory(root) {
  const table = processTable();
  const tree = new Set([root]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [pid, parent] of table) if (!tree.has(pid) && tree.has(parent)) (tree.add(pid), (grew = true));
  }
  let pss = 0;
  let uss = 0;
  let anon = 0;
  const byProcess = [];
  for (const pid of tree) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const kb = (field) => Number(rollup.match(new RegExp(`^${field}:\\s+(\\d+) kB`, "m"))?.[1] ?? 0);
      pss += kb("Pss");
      uss += kb("Private_Clean") + kb("Private_Dirty");
      anon += kb("Anonymous");
      const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      byProcess.push({ pid, name, pss: kb("Pss") / 1024, anon: kb("Anonymous") / 1024 });
    } catch {
      // gone meanwhile
    }
  }
  return { pss: pss / 1024, uss: uss / 1024, anon: anon / 1024, processes: tree.size, byProcess };
}

/** Quantile q of xs (nearest rank on the sorted list), and the summary printed for every figure. */
export function quantile(xs, q) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.max(0, Math.round(q * (s.length - 1))))];
}
export function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}
/** "median [25th-75th percentile]" with `digits` decimals. */
export function spread(xs, digits = 1) {
  return `${median(xs).toFixed(digits)} [${quantile(xs, 0.25).toFixed(digits)}-${quantile(xs, 0.75).toFixed(digits)}]`;
}

/** A copy of the seeded database for `app`'s configuration. */
export function seedInto(app) {
  const target = app.dbFile;
  mkdirSync(dirname(target), { recursive: true });
  copyFileSync(benchDb.file, target);
}

/** The wall-clock time (ms) of the current window's latest painted board, or null. */
export function paintedBoard(driver) {
  return driver.executeScript(() => {
    const [mark] = performance.getEntriesByName("board-painted");
    return mark ? performance.timeOrigin + mark.startTime : null;
  });
}

/** The page's wall clock, the one the marks are read on. */
export const pageNow = (driver) => driver.executeScript(() => performance.timeOrigin + performance.now());

/**
 * Waits until the current window's page has been quiet for a while: no task held its event loop
 * for `gapMs` or more during `windowMs` (a chain of zero-delay timers). A controller showing a
 * thousand games makes their pictures in idle slices for some seconds after it drew them.
 */
export async function waitQuiet(driver, { gapMs = 50, windowMs = 1000, timeoutMs = 120000 } = {}) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    const worst = await driver.executeAsyncScript((windowMs, done) => {
      const stop = performance.now() + windowMs;
      let last = performance.now();
      let worst = 0;
      const tick = () => {
        const now = performance.now();
        worst = Math.max(worst, now - last);
        last = now;
        if (now < stop) setTimeout(tick, 0);
        else done(worst);
      };
      setTimeout(tick, 0);
    }, windowMs);
    if (worst < gapMs) return;
  }
  throw new Error("the page never became quiet");
}

// An import of 100 000 scores from a CSV file (names, amounts, some times; 1000 players, half of
// them stored), as the Data screen does it: the file read and checked, then written in batches
// inside one transaction through the real SQL bridge (the bridge test host). Its floor:
// `sqlite3 .import` of the same 100 000 scores, as the table's own columns, into the same table of
// the same database (same players, indexes and write-ahead log, no scores yet). Each round starts
// both from a copy of one file; rounds alternate. Medians, quartiles and the median of the
// per-round ratios are printed; the goal is a ratio of at most 1.5.
import { spawnSync } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, it, vi } from "vitest";
import { toCsv } from "../../pages/data/csv";
import { startDatabase } from "../../pages/data/gateway";
import { importScores, planScoreImport } from "../../pages/data/transfer";
import { BridgeHost } from "../../pages/test/bridgeHost";
import { installShell } from "../../pages/test/page";

if (typeof (globalThis as { window?: unknown }).window === "undefined") (globalThis as { window?: unknown }).window = globalThis;

const GAME = "132633958809604096";
const SCORES = 100_000;
const PLAYERS = 1000;
const ROUNDS = 7;
const GOAL = 1.5;
const work = mkdtempSync(join(tmpdir(), "scorinda-bench-transfer-"));
afterAll(() => rmSync(work, { recursive: true, force: true }));

const nameOf = (i: number) => (i === 7 ? "Maximilian Alexander von Hohenberg-Schillingsfürst" : `Zoë Kent ${String(i).padStart(3, "0")}`);
const file = toCsv(
  ["Player", "Amount", "Time"],
  Array.from({ length: SCORES }, (_, i) => [nameOf(i % PLAYERS), 1 + ((i * 7919) % 99_991), i % 3 ? "" : "2025-03-01 20:15:00"]),
);

/** A configuration folder holding a copy of the template database; the host started on it. */
async function hostOn(template: string): Promise<{ host: BridgeHost; file: string }> {
  const config = mkdtempSync(join(work, "config-"));
  mkdirSync(join(config, "scorda"));
  const file = join(config, "scorda", "scorin.db");
  if (template) copyFileSync(template, file);
  const host = BridgeHost.start({ XDG_CONFIG_HOME: config });
  installShell(host);
  await startDatabase();
  return { host, file };
}

const median = (values: number[]) => quantile(values, 0.5);
function quantile(values: number[], q: number): number {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!;
}
const sqlite3 = (db: string, ...commands: string[]) => {
  const ran = spawnSync("sqlite3", [db, ...commands], { encoding: "utf8" });
  if (ran.status !== 0 || ran.stderr) throw new Error(`sqlite3 failed: ${ran.stderr}`);
  return ran.stdout;
};

it("imports 100 000 scores from a CSV file vs sqlite3 .import of the same scores", async () => {
  // The gateway logs every result; keep them out of the report.
  vi.spyOn(console, "log").mockImplementation(() => {});
  // The template: our schema, the game and half the players, closed cleanly (no log beside it).
  const { host: made, file: template } = await hostOn("");
  const stored = JSON.stringify(Array.from({ length: PLAYERS / 2 }, (_, i) => nameOf(i)));
  await made.sql("insert into players (snowflake, name, data) select 132633958809800000 + key, value, '{}' from json_each(?)", [stored]);
  await made.sql("insert into games (snowflake, name, data) values (?, 'Pinball', '{}')", [GAME]);
  await made.stop();
  const templateCopy = join(work, "template.db");
  copyFileSync(template, templateCopy);

  const ours = async () => {
    const { host } = await hostOn(templateCopy);
    try {
      const start = performance.now();
      const plan = await planScoreImport(file);
      const added = await importScores(GAME, plan, true);
      const took = performance.now() - start;
      if (added.scores !== SCORES || added.players !== PLAYERS / 2) throw new Error(`imported ${JSON.stringify(added)}`);
      return { took, host };
    } catch (failure) {
      await host.stop();
      throw failure;
    }
  };

  // The floor's file: the rows our import wrote, in the table's own columns.
  const first = await ours();
  const rows = (await first.host.invoke("plugin:sql|select", {
    db: "sqlite:scorin.db",
    query: "select id, snowflake, player, game, unit, amount, created_at, updated_at from scores order by id",
    values: [],
  })) as Record<string, unknown>[];
  await first.host.stop();
  const floorFile = join(work, "scores.csv");
  writeFileSync(floorFile, rows.map((row) => Object.values(row).join(",")).join("\n") + "\n");
  const floor = () => {
    const db = join(mkdtempSync(join(work, "floor-")), "scorin.db");
    copyFileSync(templateCopy, db);
    const start = performance.now();
    sqlite3(db, ".import --csv " + floorFile + " scores");
    const took = performance.now() - start;
    if (sqlite3(db, "select count(*) from scores").trim() !== String(SCORES)) throw new Error("the floor imported another count");
    return took;
  };

  floor(); // warm-up of the floor's file in the page cache
  const times: number[] = [];
  const floors: number[] = [];
  const ratios: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    const base = floor();
    const { took, host } = await ours();
    await host.stop();
    floors.push(base);
    times.push(took);
    ratios.push(took / base);
  }
  vi.restoreAllMocks();
  const spread = (values: number[], digits = 0) =>
    `median ${median(values).toFixed(digits)} (quartiles ${quantile(values, 0.25).toFixed(digits)}–${quantile(values, 0.75).toFixed(digits)})`;
  process.stdout.write(
    `sqlite3 .import of ${SCORES} scores: ${spread(floors)} ms\n` +
      `import of the CSV file (read, checked, written through the bridge): ${spread(times)} ms\n` +
      `ratio to sqlite3 .import: ${spread(ratios, 2)}; goal ≤ ${GOAL}\n`,
  );
  if (median(ratios) > GOAL) throw new Error(`the import took ${median(ratios).toFixed(2)}× sqlite3 .import (goal ≤ ${GOAL})`);
});

// A game with 10 000 scores from 1000 players (and as many scores in other
// games), through the real SQL bridge: the game's score list (every score with
// its player's name and board place) and its board (10 rows, by best and by
// latest) against their floor, a bare select of the same 10 000 rows through the
// same bridge and gateway. Rounds alternate; medians, quartiles and the median
// of the per-round ratios are printed.
import { eq } from "drizzle-orm";
import { afterAll, beforeAll, it, vi } from "vitest";
import { db, query, startDatabase } from "../../pages/data/gateway";
import { scores } from "../../pages/data/schema";
import { ScoreService } from "../../pages/data/scores";
import { BridgeHost } from "../../pages/test/bridgeHost";
import { installShell } from "../../pages/test/page";

if (typeof (globalThis as { window?: unknown }).window === "undefined") (globalThis as { window?: unknown }).window = globalThis;

const GAME = "132633958809604096";
const PLAYERS = 1000;
const SCORES = 10_000;
let host: BridgeHost;

beforeAll(async () => {
  host = BridgeHost.start();
  installShell(host);
  await startDatabase();
  const sql = (text: string, values: unknown[] = []) => host.sql(text, values);
  const numbers = (n: number) => `with recursive n(i) as (select 1 union all select i + 1 from n where i < ${n}) `;
  await sql(`insert into players (snowflake, name) ${numbers(PLAYERS)}select 132633958809800000 + i, printf('Player %04d', i) from n`);
  // A roster that allows all but ten players and bans five of the allowed.
  await sql(
    `insert into rosters (snowflake, name, allow, deny) values ('132633958809700001', 'League', ` +
      `(${numbers(PLAYERS - 10)}select json_group_array(cast(132633958809800000 + i as text)) from n), ` +
      `(${numbers(5)}select json_group_array(cast(132633958809800000 + i * 7 as text)) from n))`,
  );
  await sql("insert into games (snowflake, name, roster) values (?, 'Pinball', '132633958809700001')", [GAME]);
  // Amounts and players from SQLite's own pseudo-random numbers, the same spread each run.
  await sql(
    `insert into scores (snowflake, player, game, unit, amount) ${numbers(SCORES * 2)}` +
      `select 's' || i, 132633958809800001 + (i * 7919) % ${PLAYERS}, case when i % 2 = 0 then ? else 'other' || (i % 50) end, 'points', (i * 104729) % 1000003 from n`,
    [GAME],
  );
});

afterAll(async () => {
  await host?.stop();
});

const median = (values: number[]) => quantile(values, 0.5);
function quantile(values: number[], q: number): number {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!;
}
async function timed(work: () => Promise<unknown>): Promise<number> {
  const start = performance.now();
  await work();
  return performance.now() - start;
}

it("score list and board of a game with 10 000 scores vs a bare select of its rows", async () => {
  // The gateway logs every result; keep 10 000-row lines out of the report.
  vi.spyOn(console, "log").mockImplementation(() => {});
  const bare = () => query(db().select().from(scores).where(eq(scores.game, GAME)));
  const reads: [string, () => Promise<unknown[]>][] = [
    ["score list (best)", () => ScoreService.getGameScores(GAME, "best")],
    ["board, 10 rows (best)", () => ScoreService.getBoard(GAME, "best", 10)],
    ["board, 10 rows (latest)", () => ScoreService.getBoard(GAME, "latest", 10)],
  ];
  const counts = [(await bare()).length, ...(await Promise.all(reads.map(([, read]) => read()))).map((rows) => rows.length)];
  if (counts[0] !== SCORES || counts[1] !== SCORES || counts[2] !== 10 || counts[3] !== 10) throw new Error(`unexpected row counts ${counts}`);

  for (let i = 0; i < 3; i++) for (const [, read] of [["bare", bare] as const, ...reads]) await read(); // warm-up
  const floor: number[] = [];
  const times = reads.map(() => [] as number[]);
  const ratios = reads.map(() => [] as number[]);
  for (let round = 0; round < 15; round++) {
    const base = await timed(bare);
    floor.push(base);
    for (const [k, [, read]] of reads.entries()) {
      const t = await timed(read);
      times[k]!.push(t);
      ratios[k]!.push(t / base);
    }
  }
  vi.restoreAllMocks();
  const spread = (values: number[]) => `median ${median(values).toFixed(1)} ms (quartiles ${quantile(values, 0.25).toFixed(1)}–${quantile(values, 0.75).toFixed(1)})`;
  let report = `bare select of the game's ${SCORES} scores: ${spread(floor)}\n`;
  for (const [k, [name]] of reads.entries()) {
    report += `${name}: ${spread(times[k]!)}; ratio to the bare select ${median(ratios[k]!).toFixed(2)} (quartiles ${quantile(ratios[k]!, 0.25).toFixed(2)}–${quantile(ratios[k]!, 0.75).toFixed(2)})\n`;
  }
  process.stdout.write(report);
});

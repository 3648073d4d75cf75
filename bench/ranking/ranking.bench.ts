// rankHighScores on a full board (1000 players, 1000 latest scores, a roster
// allowing all of them) against its floor: a plain sort of 1000 numbers. Both are
// measured in the same run; the figure is their ratio.
import { it } from "vitest";
import { rankHighScores, type RankingSources } from "../../pages/data/ranking";
import type { Game, Player, Roster, Score } from "../../pages/data/schema";

const N = 1000;
const stamp = { created_at: "2025-03-01 12:00:00", updated_at: "2025-03-01 12:00:00" };
const sf = (n: number) => (132633958809604096n + BigInt(n) * 4096n).toString();

// A fixed pseudo-random sequence keeps runs comparable.
let seed = 12345;
const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);

const players: Player[] = Array.from({ length: N }, (_, i) => ({
  id: i + 1, snowflake: sf(i), name: `Player ${i}`, data: { bio: "" }, ...stamp,
}));
const roster: Roster = {
  id: 1, snowflake: sf(5000), name: "Everyone", description: "", allow: players.map((p) => p.snowflake),
  deny: [], opt_in: [], opt_out: [], ...stamp,
};
const game: Game = {
  id: 1, snowflake: sf(9000), name: "Pinball", description: "", roster: roster.snowflake,
  data: { displays: [{ title: "High Scores", rows: String(N) }] }, ...stamp,
};
const scores: Score[] = players.map((p, i) => ({
  id: i + 1, snowflake: sf(10000 + i), player: p.snowflake, game: game.snowflake, units: "score",
  amount: Math.floor(random() * 1_000_000), ...stamp,
}));
const sources: RankingSources = { games: [game], players, rosters: [roster], gameScores: { [game.snowflake]: scores } };
const numbers = scores.map((s) => s.amount);

let sink = 0;

/** Microseconds per call over one timed batch. */
function timeBatch(work: () => number, batch: number): number {
  const start = performance.now();
  for (let i = 0; i < batch; i++) sink += work();
  return ((performance.now() - start) * 1000) / batch;
}

const median = (values: number[]) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

it("rankHighScores vs a plain sort of 1000 numbers", () => {
  const rank = () => rankHighScores(game.snowflake, 10, sources).entries.length;
  const sort = () => numbers.slice().sort((a, b) => b - a).length;
  const ranked = rankHighScores(game.snowflake, 10, sources);
  if (ranked.entries.length !== N) throw new Error(`expected ${N} entries, got ${ranked.entries.length}`);

  for (let i = 0; i < 300; i++) sink += rank() + sort(); // warm-up
  // Rounds alternate between the two so that both see the same machine load;
  // the figure is the median of the per-round ratios.
  const rankTimes: number[] = [];
  const sortTimes: number[] = [];
  const ratios: number[] = [];
  for (let round = 0; round < 41; round++) {
    const r = timeBatch(rank, 50);
    const s = timeBatch(sort, 50);
    rankTimes.push(r);
    sortTimes.push(s);
    ratios.push(r / s);
  }
  process.stdout.write(
    `rankHighScores, ${N} players x ${N} scores: ${median(rankTimes).toFixed(1)} us\n` +
      `plain sort of ${N} numbers:               ${median(sortTimes).toFixed(1)} us\n` +
      `ratio: ${median(ratios).toFixed(2)}\n` +
      (sink < 0 ? "" : ""),
  );
});

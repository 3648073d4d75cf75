// Redraw of a full board (1000 players, 1000 latest scores, 1000 rows) after the
// score store changes, against its floor: a plain list of the same 1000 rows
// (two cells each) redrawn with the same new values. Both run in the same
// document in the same run; the figure is their ratio.
import { act, createElement, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { it } from "vitest";
import { useGameStore } from "../../pages/data/games";
import type { Game, Player, Roster } from "../../pages/data/schema";
import { useScoreStore, type BoardRow } from "../../pages/data/scores";
import { HighScoreTable } from "../../pages/ui/display/HighScoreTable";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const N = 1000;
const stamp = { created_at: "2025-03-01 12:00:00", updated_at: "2025-03-01 12:00:00" };
const sf = (n: number) => (132633958809604096n + BigInt(n) * 4096n).toString();

let seed = 12345;
const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);

const players: Player[] = Array.from({ length: N }, (_, i) => ({ id: i + 1, snowflake: sf(i), name: `Player ${i}`, data: { bio: "" }, ...stamp }));
const roster: Roster = {
  id: 1, snowflake: sf(5000), name: "Everyone", description: "", allow: players.map((p) => p.snowflake),
  deny: [], opt_in: [], opt_out: [], ...stamp,
};
const game: Game = {
  id: 1, snowflake: sf(9000), name: "Pinball", description: "", roster: roster.snowflake,
  data: { colors: { background: "#101820", text: "#f2f2f2", tableAlt: "#1c2a38", tableRow: "#142230" }, displays: [{ title: "High Scores", rows: String(N) }] },
  ...stamp,
};
// The board as the query hands it over: one row per player, named, highest first.
const scoresOf = (): BoardRow[] =>
  players
    .map((p, i) => ({ id: i + 1, snowflake: sf(10000 + i), player: p.snowflake, game: game.snowflake, units: "score", amount: Math.floor(random() * 1_000_000), ...stamp, name: p.name, position: 0 }))
    .sort((a, b) => b.amount - a.amount)
    .map((row, i) => ({ ...row, position: i + 1 }));
const boardOf = (rows: BoardRow[]) => ({ [game.snowflake]: { rule: "latest" as const, limit: N, rows } });

// The floor: the same rows as a plain list, no stores, no ranking, no colours.
function PlainList({ rows }: { rows: { name: string; score: number }[] }) {
  return createElement(
    "div",
    null,
    rows.map((row, i) => createElement("div", { key: i }, createElement("div", null, row.name), createElement("div", null, row.score))),
  );
}

function mount(node: ReactNode) {
  const container = document.createElement("div");
  document.body.append(container);
  const root = createRoot(container);
  act(() => root.render(node));
  return { container, root };
}

const median = (values: number[]) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

function timed(work: () => void): number {
  const start = performance.now();
  work();
  return performance.now() - start;
}

it("HighScoreTable redraw vs a plain list of the same rows", () => {
  useGameStore.setState({ games: [game] });
  useScoreStore.setState({ boards: boardOf(scoresOf()), fetchBoard: async () => {} });

  const table = mount(createElement(HighScoreTable, { game: game.snowflake }));
  const drawn = table.container.querySelectorAll('[data-row="entry"]').length;
  if (drawn !== N) throw new Error(`expected ${N} entry rows, got ${drawn}`);

  const plainRows = () => scoresOf().map((s) => ({ name: s.name, score: s.amount }));
  const plain = mount(createElement(PlainList, { rows: plainRows() }));

  const redrawTable = () => {
    const next = scoresOf();
    return timed(() => act(() => useScoreStore.setState({ boards: boardOf(next) })));
  };
  const redrawPlain = () => {
    const next = plainRows();
    return timed(() => act(() => plain.root.render(createElement(PlainList, { rows: next }))));
  };

  for (let i = 0; i < 5; i++) redrawTable() + redrawPlain(); // warm-up
  const tableTimes: number[] = [];
  const plainTimes: number[] = [];
  const ratios: number[] = [];
  for (let round = 0; round < 21; round++) {
    const t = redrawTable();
    const p = redrawPlain();
    tableTimes.push(t);
    plainTimes.push(p);
    ratios.push(t / p);
  }
  process.stdout.write(
    `HighScoreTable redraw, ${N} players x ${N} scores: ${median(tableTimes).toFixed(1)} ms\n` +
      `plain list of ${N} rows:                     ${median(plainTimes).toFixed(1)} ms\n` +
      `ratio: ${median(ratios).toFixed(2)}\n`,
  );
});

const quartiles = (values: number[]) => {
  const sorted = values.slice().sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!;
  return `${at(0.25).toFixed(2)} / ${at(0.5).toFixed(2)} / ${at(0.75).toFixed(2)}`;
};

it("HighScoreTable redraw with every readability option on vs all off", () => {
  const ALL_ON = { ranks: true, grouping: true, rightAlign: true, fitNames: true, growText: true, markNewest: true };
  const withOptions: Game = {
    ...game,
    snowflake: sf(9001),
    data: { ...game.data!, displays: [{ title: "High Scores", rows: String(N), board: ALL_ON }] },
  };
  useGameStore.setState({ games: [game, withOptions] });
  usePlayerStore.setState({ players });
  useRosterStore.setState({ rosters: [roster] });
  const boardFor = (g: Game, rows: BoardRow[]) => ({ rule: "latest" as const, limit: N, rows: rows.map((x) => ({ ...x, game: g.snowflake })) });
  const first = scoresOf();
  useScoreStore.setState({
    boards: { [game.snowflake]: boardFor(game, first), [withOptions.snowflake]: boardFor(withOptions, first) },
    fetchBoard: async () => {},
  });
  const off = mount(createElement(HighScoreTable, { game: game.snowflake }));
  const on = mount(createElement(HighScoreTable, { game: withOptions.snowflake }));
  if (on.container.querySelectorAll('[data-row="entry"]').length !== N) throw new Error("the board with options is not full");

  // The same new scores for both, so that both redraw the same rows.
  const redraw = (g: Game, rows: BoardRow[]) =>
    timed(() => act(() => useScoreStore.setState((s) => ({ boards: { ...s.boards, [g.snowflake]: boardFor(g, rows) } }))));
  for (let i = 0; i < 5; i++) {
    const next = scoresOf();
    redraw(game, next) + redraw(withOptions, next);
  }
  const offTimes: number[] = [];
  const onTimes: number[] = [];
  const ratios: number[] = [];
  for (let round = 0; round < 21; round++) {
    const next = scoresOf();
    // Alternate which goes first, so that neither gets the warmer caches.
    const [a, b] = round % 2 ? [redraw(game, next), redraw(withOptions, next)] : [0, 0].map((_, i) => (i === 0 ? redraw(withOptions, next) : redraw(game, next))).reverse();
    offTimes.push(a!);
    onTimes.push(b!);
    ratios.push(b! / a!);
  }
  off.root.unmount();
  on.root.unmount();
  process.stdout.write(
    `board redraw, options off (q1 / median / q3): ${quartiles(offTimes)} ms\n` +
      `board redraw, every option on:               ${quartiles(onTimes)} ms\n` +
      `ratio on / off (q1 / median / q3): ${quartiles(ratios)} (goal ≤ 1.1)\n`,
  );
});

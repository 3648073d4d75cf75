import { describe, expect, it } from "vitest";
import { displayRowCount, eligiblePlayers, rankHighScores, type RankingSources } from "./ranking";
import type { Game, GameData, Player, Roster, Score } from "./schema";

// Snowflakes of equal length sort like registration order.
const sf = (n: number) => `1326339588096${String(n).padStart(5, "0")}`;
const G = sf(90000);

let nextId = 1;
const player = (n: number, name = `P${n}`): Player => ({
  id: nextId++, snowflake: sf(n), name, data: { bio: "" }, created_at: "", updated_at: "",
});
const roster = (n: number, allow: string[] | null, deny: string[] | null = []): Roster => ({
  id: nextId++, snowflake: sf(n), name: `R${n}`, description: "", allow, deny, opt_in: [], opt_out: [],
  created_at: "", updated_at: "",
});
const game = (data: GameData | null, rosterSnowflake: string | null = null): Game => ({
  id: nextId++, snowflake: G, name: "Pinball", description: "", data, roster: rosterSnowflake,
  created_at: "", updated_at: "",
});
const score = (who: string, amount: number): Score => ({
  id: nextId++, snowflake: sf(50000 + nextId), player: who, game: G, units: "score", amount,
  created_at: "", updated_at: "",
});
/** Scores as the fetch returns them: ordered by player snowflake. */
const rowsFor = (list: Player[], amount: (i: number) => number) => list.map((p, i) => score(p.snowflake, amount(i)));

const twelve = Array.from({ length: 12 }, (_, i) => player(i + 1));
const rows = (n: number | string) => ({ displays: [{ title: "Top", rows: n }] });

interface Case {
  name: string;
  sources: RankingSources;
  defaultRows?: number;
  expected: { title: string; rows: number; entries: [string, number][] };
}

const base = (changes: Partial<RankingSources>): RankingSources => ({
  games: [game(null)], players: twelve, rosters: [], gameScores: {}, ...changes,
});
const [a, b, c, d] = twelve as [Player, Player, Player, Player];

const cases: Case[] = [
  {
    name: "no entry fetched yet for the game",
    sources: base({}),
    expected: { title: "High Scores", rows: 10, entries: [] },
  },
  {
    name: "highest first, title and rows from the first display",
    sources: base({ games: [game({ displays: [{ title: "Champions", rows: "3" }, { title: "x", rows: "9" }] })],
      gameScores: { [G]: [score(a.snowflake, 10), score(b.snowflake, 30), score(c.snowflake, 20), score(d.snowflake, 5)] } }),
    expected: { title: "Champions", rows: 3, entries: [["P2", 30], ["P3", 20], ["P1", 10]] },
  },
  {
    name: "equal scores keep the fetch order (earlier snowflake first)",
    sources: base({ gameScores: { [G]: [score(a.snowflake, 7), score(b.snowflake, 9), score(c.snowflake, 7)] } }),
    expected: { title: "High Scores", rows: 10, entries: [["P2", 9], ["P1", 7], ["P3", 7]] },
  },
  {
    name: "roster allow list restricts the board",
    sources: base({ games: [game(null, sf(70000))], rosters: [roster(70000, [b.snowflake, c.snowflake])],
      gameScores: { [G]: rowsFor([a, b, c, d], (i) => 100 - i) } }),
    expected: { title: "High Scores", rows: 10, entries: [["P2", 99], ["P3", 98]] },
  },
  {
    name: "an empty allow list lets everyone in, denied players too",
    sources: base({ games: [game(null, sf(70000))], rosters: [roster(70000, [], [a.snowflake])],
      gameScores: { [G]: rowsFor([a, b], (i) => 10 + i) } }),
    expected: { title: "High Scores", rows: 10, entries: [["P2", 11], ["P1", 10]] },
  },
  {
    name: "a null allow list lets everyone in",
    sources: base({ games: [game(null, sf(70000))], rosters: [roster(70000, null)],
      gameScores: { [G]: rowsFor([a], () => 1) } }),
    expected: { title: "High Scores", rows: 10, entries: [["P1", 1]] },
  },
  {
    name: "a game naming a deleted roster is open to all",
    sources: base({ games: [game(null, sf(71111))], rosters: [roster(70000, [b.snowflake])],
      gameScores: { [G]: rowsFor([a, b], (i) => 10 + i) } }),
    expected: { title: "High Scores", rows: 10, entries: [["P2", 11], ["P1", 10]] },
  },
  {
    name: "rows text 5 keeps the top 5 of 12",
    sources: base({ games: [game(rows("5"))], gameScores: { [G]: rowsFor(twelve, (i) => i) } }),
    expected: { title: "Top", rows: 5, entries: [["P12", 11], ["P11", 10], ["P10", 9], ["P9", 8], ["P8", 7]] },
  },
  {
    name: "no displays: 3 entries under the default 10 rows",
    sources: base({ games: [game({ category: "table", units: ["score"] })], gameScores: { [G]: rowsFor([a, b, c], (i) => i + 1) } }),
    expected: { title: "High Scores", rows: 10, entries: [["P3", 3], ["P2", 2], ["P1", 1]] },
  },
  {
    name: "9 eligible of 12 scored players under 10 rows",
    sources: base({ games: [game(rows("10"), sf(70000))], rosters: [roster(70000, twelve.slice(3).map((p) => p.snowflake))],
      gameScores: { [G]: rowsFor(twelve, (i) => i) } }),
    expected: { title: "Top", rows: 10, entries: twelve.slice(3).reverse().map((p, i) => [p.name, 11 - i]) },
  },
  {
    name: "rows 0 keeps nothing",
    sources: base({ games: [game(rows("0"))], gameScores: { [G]: rowsFor([a], () => 1) } }),
    expected: { title: "Top", rows: 0, entries: [] },
  },
  {
    name: "rows as the number of the defaults",
    sources: base({ games: [game(rows(2))], gameScores: { [G]: rowsFor([a, b, c], (i) => i) } }),
    expected: { title: "Top", rows: 2, entries: [["P3", 2], ["P2", 1]] },
  },
  {
    name: "unreadable rows fall back to the table's count",
    sources: base({ games: [game(rows("lots"))], gameScores: { [G]: rowsFor(twelve, (i) => i) } }),
    defaultRows: 4,
    expected: { title: "Top", rows: 4, entries: [["P12", 11], ["P11", 10], ["P10", 9], ["P9", 8]] },
  },
  {
    name: "empty title falls back",
    sources: base({ games: [game({ displays: [{ title: "", rows: "" }] })] }),
    defaultRows: 7,
    expected: { title: "High Scores", rows: 7, entries: [] },
  },
  {
    name: "scores of deleted players and placeholder players never rank",
    sources: base({ players: [a], gameScores: { [G]: [score(a.snowflake, 1), score(sf(99999), 50), score("BAD_PLAYER", 60)] } }),
    expected: { title: "High Scores", rows: 10, entries: [["P1", 1]] },
  },
  {
    name: "two players sharing a snowflake: the first in the list wins",
    sources: base({ players: [player(42, "First"), player(42, "Second")], gameScores: { [G]: [score(sf(42), 3)] } }),
    expected: { title: "High Scores", rows: 10, entries: [["First", 3]] },
  },
  {
    name: "a missing amount counts as 0",
    sources: base({ gameScores: { [G]: [score(a.snowflake, null as unknown as number), score(b.snowflake, -2)] } }),
    expected: { title: "High Scores", rows: 10, entries: [["P1", null as unknown as number], ["P2", -2]] },
  },
];

describe("rankHighScores", () => {
  it.each(cases)("$name", ({ sources, defaultRows, expected }) => {
    const result = rankHighScores(G, defaultRows, sources);
    expect(result.game).toBe(sources.games[0]);
    expect({ title: result.title, rows: result.rows, entries: result.entries.map((e) => [e.player, e.score]) }).toEqual(expected);
  });

  it("finds no game for an unknown snowflake", () => {
    expect(rankHighScores(sf(1), 10, base({})).game).toBeUndefined();
  });

  it("does not mistake inherited members for a game's scores", () => {
    expect(rankHighScores("constructor", 10, base({ games: [] })).entries).toEqual([]);
  });
});

describe("eligiblePlayers", () => {
  it("keeps player order, not allow order", () => {
    const team = roster(70000, [c.snowflake, a.snowflake, sf(99999)]);
    expect(eligiblePlayers(game(null, team.snowflake), [a, b, c], [team])).toEqual([a, c]);
  });

  it("offers everyone for a game without roster", () => {
    expect(eligiblePlayers(game(null), [a, b], [roster(70000, [a.snowflake])])).toEqual([a, b]);
  });
});

describe("displayRowCount", () => {
  it.each([
    ["5", 5], [" 7 ", 7], [3, 3], [0, 0], ["", 10], [null, 10], [undefined, 10],
    ["-1", 10], [-1, 10], ["2.5", 10], [2.5, 10], ["1e3", 10], [NaN, 10],
  ] as [unknown, number][])("%j reads as %d", (value, count) => {
    expect(displayRowCount(value, 10)).toBe(count);
  });
});

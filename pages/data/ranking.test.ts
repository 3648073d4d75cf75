import { describe, expect, it } from "vitest";
import { boardRequest, displayRowCount, eligiblePlayers, rankHighScores, rankRule, type RankingSources } from "./ranking";
import type { Game, GameData, Player, Roster } from "./schema";
import type { BoardRow } from "./scores";

// Which players, in what order, and how many, is decided by the board query
// (board.test.ts); here: the title and row count a table draws, the players the
// score entry offers, and what a board asks for.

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
/** A board as the query returns it, ranked already. */
const board = (amounts: number[]): RankingSources["boards"] => ({
  [G]: {
    rule: "latest",
    limit: 10,
    rows: amounts.map((amount, i) => ({ id: i, snowflake: sf(50000 + i), player: sf(i), game: G, units: "score", amount, created_at: "", updated_at: "", name: `P${i}`, position: i + 1 }) as BoardRow),
  },
});
const layout = (n: number | string, title = "Top") => ({ displays: [{ title, rows: n }] });

describe("rankHighScores", () => {
  it.each<[string, GameData | null, number[] | null, number | undefined, { title: string; rows: number; entries: [string, number][] }]>([
    ["no board fetched yet", null, null, undefined, { title: "High Scores", rows: 10, entries: [] }],
    ["title and rows from the first display", { displays: [{ title: "Champions", rows: "2" }, { title: "x", rows: "9" }] }, [30, 20, 10], undefined,
      { title: "Champions", rows: 2, entries: [["P0", 30], ["P1", 20]] }],
    ["rows 0 keeps nothing", layout("0"), [1], undefined, { title: "Top", rows: 0, entries: [] }],
    ["rows as the number of the defaults", layout(2), [5, 4, 3], undefined, { title: "Top", rows: 2, entries: [["P0", 5], ["P1", 4]] }],
    ["unreadable rows fall back to the table's count", layout("lots"), [5, 4, 3, 2, 1], 4, { title: "Top", rows: 4, entries: [["P0", 5], ["P1", 4], ["P2", 3], ["P3", 2]] }],
    ["an empty title falls back", layout("", ""), [], 7, { title: "High Scores", rows: 7, entries: [] }],
  ])("%s", (_, data, amounts, defaultRows, expected) => {
    const sources: RankingSources = { games: [game(data)], boards: amounts ? board(amounts) : {} };
    const result = rankHighScores(G, defaultRows, sources);
    expect(result.game).toBe(sources.games[0]);
    expect({ title: result.title, rows: result.rows, entries: result.entries.map((e) => [e.player, e.score]) }).toEqual(expected);
  });

  it("finds no game for an unknown snowflake, and no board through inherited members", () => {
    expect(rankHighScores(sf(1), 10, { games: [game(null)], boards: {} }).game).toBeUndefined();
    expect(rankHighScores("constructor", 10, { games: [], boards: {} }).entries).toEqual([]);
  });
});

const damage = (field: string) => ({ field, path: field, label: field, problem: "text that is not JSON", raw: "{oops", fallback: null, resettable: true });

describe("eligiblePlayers", () => {
  const [a, b, c] = [player(1, "Ève Dubois"), player(2, "Łukasz Nowak"), player(3, "Çağla Yılmaz")];
  it.each<[string, Roster | null, boolean, Player[]]>([
    ["no roster: everyone", null, false, [a, b, c]],
    ["a roster that is not loaded: everyone", roster(70000, [a.snowflake]), false, [a, b, c]],
    ["allow keeps player order, not allow order", roster(70000, [c.snowflake, a.snowflake, sf(99999)]), true, [a, c]],
    ["a ban holds with an empty allow", roster(70000, [], [b.snowflake]), true, [a, c]],
    ["a ban holds over allow", roster(70000, [a.snowflake, b.snowflake], [a.snowflake]), true, [b]],
    ["null lists: everyone", roster(70000, null, null), true, [a, b, c]],
    ["participants that could not be read: no one", { ...roster(70000, null, []), damaged: [damage("allow")] }, true, []],
    ["bans that could not be read: no one", { ...roster(70000, [a.snowflake], null), damaged: [damage("deny")] }, true, []],
    ["only an opt list damaged: as stored", { ...roster(70000, [a.snowflake], []), damaged: [damage("opt_in")] }, true, [a]],
  ])("%s", (_, team, loaded, expected) => {
    expect(eligiblePlayers(game(null, team?.snowflake ?? null), [a, b, c], team && loaded ? [team] : [])).toEqual(expected);
  });
});

describe("what a board asks for", () => {
  it.each<[unknown, "best" | "latest"]>([
    [{ rank: "best" }, "best"], [{ rank: "latest" }, "latest"], [{}, "latest"], [null, "latest"], [{ rank: "BEST" }, "latest"], ['{"rank":"best"}', "best"],
  ])("data %j ranks by %s", (data, rule) => {
    expect(rankRule({ data })).toBe(rule);
  });

  it("asks for the rows it draws, at most a list's worth", () => {
    expect(boardRequest({ data: { rank: "best", ...layout("5") } })).toEqual({ rule: "best", limit: 5 });
    expect(boardRequest(undefined, 12)).toEqual({ rule: "latest", limit: 12 });
    expect(boardRequest({ data: layout("99999999") }).limit).toBe(1000);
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

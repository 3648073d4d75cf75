import { describe, expect, it } from "vitest";
import { usePage } from "../test/page";
import { boardCandidates, loadDisplayBoard } from "./displayBoard";
import { useGameStore } from "./games";
import { DATABASE_URL } from "./gateway";
import { usePlayerStore } from "./players";
import { rankHighScores } from "./ranking";
import { useRosterStore } from "./rosters";
import type { Score } from "./schema";
import { useScoreStore } from "./scores";

const GAME = "132633958809604096";
const ROSTER = "132633958809604097";
const NAMES = ["Ève Dubois", "Łukasz Nowak", "Çağla Yılmaz", "Tom Müller", "Maximilian Alexander von Hohenberg-Schillingsfürst"];
const player = (i: number) => String(140000000000000000n + BigInt(i));

const sql = (query: string, values: unknown[] = []) => window.shell.invoke("plugin:sql|execute", { db: DATABASE_URL, query, values });

// `count` players, every one with a score in the game (player i scores i * 10, so the last one in
// name order holds the best), a roster allowing `allow` of them, the game showing `rows` rows.
async function seed({ count, rows, allow }: { count: number; rows: number; allow?: number[] }) {
  await sql(
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count})
     INSERT INTO players (snowflake, name, data) SELECT CAST(140000000000000000 + i AS TEXT), printf('Player %05d', i), '{}' FROM n`,
  );
  for (const [i, name] of NAMES.entries()) await sql("update players set name = ? where snowflake = ?", [name, player(count - i)]);
  await sql(
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count})
     INSERT INTO scores (snowflake, player, game, unit, amount) SELECT CAST(170000000000000000 + i AS TEXT),
       CAST(140000000000000000 + i AS TEXT), ?, 'points', i * 10 FROM n`,
    [GAME],
  );
  await sql("insert into rosters (snowflake, name, allow, deny, opt_in, opt_out) values (?, 'League', ?, '[]', '[]', '[]')", [
    ROSTER,
    JSON.stringify((allow ?? []).map(player)),
  ]);
  await sql("insert into games (snowflake, name, data, roster) values (?, 'Pinball', ?, ?)", [
    GAME,
    JSON.stringify({ displays: [{ title: "Top", rows }] }),
    ROSTER,
  ]);
}

// The board as the controller ranks it, from every record in the file.
async function boardFromEverything() {
  const all = async (table: string) => (await window.shell.invoke("plugin:sql|select", { db: DATABASE_URL, query: `select * from ${table}`, values: [] })) as any[];
  const [games, players, rosters] = await Promise.all([all("games"), all("players"), all("rosters")]);
  for (const roster of rosters) roster.allow = JSON.parse(roster.allow);
  return rankHighScores(GAME, 10, { games, players, rosters, gameScores: useScoreStore.getState().gameScores }).entries;
}

describe("a display window's board", () => {
  usePage();

  it.each([
    ["1000 players, the best held by the last in name order", { count: 1000, rows: 10 }, [], 10],
    ["players deleted from the top take no row", { count: 1000, rows: 5 }, [1000, 998, 997], 5],
    ["a roster lets in only its players", { count: 300, rows: 4, allow: [3, 7, 250, 299, 300] }, [300], 4],
    ["fewer players than rows", { count: 3, rows: 10 }, [], 3],
  ])("%s: the same rows as the controller's board, loading only the players shown", async (_, setup, deleted, shown) => {
    await seed(setup);
    for (const i of deleted) await sql("delete from players where snowflake = ?", [player(i)]);
    await loadDisplayBoard(GAME);
    const board = rankHighScores(GAME, 10);
    expect(board.entries).toEqual(await boardFromEverything());
    expect(board.entries).toHaveLength(shown);
    expect(board.title).toBe("Top");
    expect(useGameStore.getState().games.map((g) => g.snowflake)).toEqual([GAME]);
    expect(useRosterStore.getState().rosters.map((r) => r.snowflake)).toEqual([ROSTER]);
    expect(usePlayerStore.getState().players.length).toBeLessThanOrEqual(setup.rows);
  });

  it("draws the best player with a name in full", async () => {
    await seed({ count: 1000, rows: 3 });
    await loadDisplayBoard(GAME);
    expect(rankHighScores(GAME, 10).entries).toEqual([
      { player: NAMES[0], score: 10000 },
      { player: NAMES[1], score: 9990 },
      { player: NAMES[2], score: 9980 },
    ]);
  });

  it("a game that is not in the file leaves the stores empty: the board reads \"Table not found\"", async () => {
    await seed({ count: 3, rows: 10 });
    await loadDisplayBoard("132633958809600000");
    expect(useGameStore.getState().games).toEqual([]);
    expect(usePlayerStore.getState().players).toEqual([]);
  });

  it("a failing load keeps the board it had", async () => {
    await seed({ count: 3, rows: 10 });
    await loadDisplayBoard(GAME);
    const before = rankHighScores(GAME, 10).entries;
    await sql("drop table players");
    const errors: unknown[] = [];
    const log = console.error;
    console.error = (...line: unknown[]) => void errors.push(line[0]);
    try {
      await loadDisplayBoard(GAME);
    } finally {
      console.error = log;
    }
    expect(errors).toContain("Failed to load the board:");
    expect(rankHighScores(GAME, 10).entries).toEqual(before);
  });
});

describe("board candidates", () => {
  const score = (player: string, amount: number) => ({ player, amount }) as Score;
  it.each([
    ["best first, ties in fetch order", [score("a", 1), score("b", 5), score("c", 5)], undefined, ["b", "c", "a"]],
    ["an empty allow list lets everyone in", [score("a", 1), score("b", 2)], { allow: [] }, ["b", "a"]],
    ["an allow list keeps its players only", [score("a", 1), score("b", 2)], { allow: ["a"] }, ["a"]],
    ["an amount that is not a number ranks as 0", [score("a", Number.NaN), score("b", -1)], undefined, ["a", "b"]],
  ])("%s", (_, rows, roster, expected) => {
    expect(boardCandidates(rows, roster)).toEqual(expected);
  });
});

import { describe, expect, it } from "vitest";
import { usePage } from "../test/page";
import { recordPage } from "../test/record";
import { withNamedValues } from "./board";
import { db, query } from "./gateway";
import { ScoreService, type RankRule } from "./scores";

// Boards ranked by the database: a table of rules, rosters, bans and limits over
// one set of scores, then the large cases and the plans SQLite picks.

const GAME = "132633958809604096";
const ROSTER = "132633958809604097";
const sf = (n: number) => (132633958809700000n + BigInt(n)).toString();
const ANN = sf(1), BOB = sf(2), CLEO = sf(3), EVE = sf(4), GONE = sf(5), LONG = sf(6);
const LONG_NAME = "Maximilian Alexander von Hohenberg-Schillingsfürst";

type Roster = { allow: unknown; deny: unknown } | "missing" | null;

describe("board query", () => {
  const page = usePage();
  const sql = (query: string, values: unknown[] = []) => page.host().sql(query, values);

  async function arrange(roster: Roster) {
    for (const [snowflake, name] of [[ANN, "Ann"], [BOB, "Łukasz Nowak"], [CLEO, "Çağla Yılmaz"], [EVE, "Ève Dubois"], [LONG, LONG_NAME], [ANN, "Ann's double"]]) {
      await sql("insert into players (snowflake, name) values (?, ?)", [snowflake, name]);
    }
    if (roster && roster !== "missing") {
      const text = (list: unknown) => (list === null ? null : typeof list === "string" ? list : JSON.stringify(list));
      await sql("insert into rosters (snowflake, name, allow, deny) values (?, 'Team', ?, ?)", [ROSTER, text(roster.allow), text(roster.deny)]);
    }
    await sql("insert into games (snowflake, name, roster) values (?, 'Pinball', ?)", [GAME, roster ? ROSTER : null]);
    // In entry order; ids grow with it. GONE's player was deleted.
    const entries: [string, number][] = [
      [ANN, 100], [BOB, 70], [CLEO, 80], [ANN, 50], [GONE, 500], [BOB, 80], [CLEO, 80], [EVE, 80], [LONG, 20],
    ];
    for (const [index, [player, amount]] of entries.entries()) {
      await sql("insert into scores (snowflake, player, game, unit, amount) values (?, ?, ?, 'points', ?)", [sf(100 + index), player, GAME, amount]);
    }
    await sql("insert into scores (snowflake, player, game, unit, amount) values ('x', ?, 'another game', 'points', 9999)", [ANN]);
  }

  const shown = async (rule: RankRule, limit = 10) =>
    (await ScoreService.getBoard(GAME, rule, limit)).map((row) => `${row.position}. ${row.name} ${row.amount}`);

  const LATEST_ALL = ["1. Łukasz Nowak 80", "2. Çağla Yılmaz 80", "3. Ève Dubois 80", "4. Ann 50", `5. ${LONG_NAME} 20`];
  const BEST_ALL = ["1. Ann 100", "2. Çağla Yılmaz 80", "3. Łukasz Nowak 80", "4. Ève Dubois 80", `5. ${LONG_NAME} 20`];

  it.each<[string, RankRule, Roster, number, string[]]>([
    ["latest: each player's newest score, ties by the earlier score", "latest", null, 10, LATEST_ALL],
    ["best: each player's highest, the earlier of equal scores counts", "best", null, 10, BEST_ALL],
    ["a roster with empty lists lets everyone on", "best", { allow: [], deny: [] }, 10, BEST_ALL],
    ["a roster with null lists lets everyone on", "latest", { allow: null, deny: null }, 10, LATEST_ALL],
    ["a roster that no longer exists lets everyone on", "latest", "missing", 10, LATEST_ALL],
    ["allow keeps its players only (a deleted one adds nobody)", "best", { allow: [ANN, BOB, GONE], deny: [] }, 10, ["1. Ann 100", "2. Łukasz Nowak 80"]],
    ["a ban holds with an empty allow", "latest", { allow: [], deny: [BOB] }, 10, ["1. Çağla Yılmaz 80", "2. Ève Dubois 80", "3. Ann 50", `4. ${LONG_NAME} 20`]],
    ["a ban holds over allow", "best", { allow: [ANN, CLEO], deny: [ANN] }, 10, ["1. Çağla Yılmaz 80"]],
    ["lists that are not JSON arrays count as empty", "latest", { allow: "{oops", deny: '{"a":1}' }, 10, LATEST_ALL],
    ["a ban list holding null bans nobody else", "latest", { allow: [], deny: [null, EVE] }, 10, ["1. Łukasz Nowak 80", "2. Çağla Yılmaz 80", "3. Ann 50", `4. ${LONG_NAME} 20`]],
    ["the limit cuts after ranking", "best", null, 2, ["1. Ann 100", "2. Çağla Yılmaz 80"]],
    ["a limit of 0 keeps nothing", "latest", null, 0, []],
  ])("%s", async (_, rule, roster, limit, expected) => {
    await arrange(roster);
    expect(await shown(rule, limit)).toEqual(expected);
    // The score list gives each counting score the same place, and none to the rest.
    const board = await ScoreService.getBoard(GAME, rule, 100);
    const listed = await ScoreService.getGameScores(GAME, rule);
    expect(listed.filter((row) => row.position !== null).sort((a, b) => a.position! - b.position!)).toEqual(board);
    expect(listed.map((row) => row.id)).toEqual([9, 8, 7, 6, 5, 4, 3, 2, 1]);
    const annOnly = await ScoreService.getGameScores(GAME, rule, ANN);
    expect(annOnly).toEqual(listed.filter((row) => row.player === ANN));
  });

  it("binds a named parameter wherever it stands, leaving quoted text and comments alone", async () => {
    const statement = withNamedValues("-- a note: :ignored\nselect ':kept -- too', :n + :n, :name -- :also\n", { n: 2, name: "Zoë Kent" });
    expect(await query(db().all(statement))).toEqual([[":kept -- too", 4, "Zoë Kent"]]);
    expect(() => withNamedValues("select :missing", {})).toThrow("No value for the statement's parameter :missing");
  });

  it("rows are whole scores with the player's name and place", async () => {
    await arrange(null);
    const [top] = await ScoreService.getBoard(GAME, "best", 1);
    expect(Object.keys(top!)).toEqual(["id", "snowflake", "player", "game", "units", "amount", "created_at", "updated_at", "name", "position"]);
    expect(top).toMatchObject({ id: 1, player: ANN, game: GAME, units: "points", amount: 100, name: "Ann", position: 1 });
    expect(await ScoreService.getBoard("", "latest", 10)).toEqual([]);
  });

  // The fault this replaced cut the rows at 1000 in player order before ranking,
  // so the 1001st player's top score never reached the board.
  it("keeps the top score of the last of 1001 players in name order", async () => {
    await sql(
      "insert into players (snowflake, name) with recursive n(i) as (select 1 union all select i + 1 from n where i < 1001) " +
        "select 132633958809800000 + i, printf('Player %04d', i) from n",
    );
    await sql(
      "insert into scores (snowflake, player, game, unit, amount) with recursive n(i) as (select 1 union all select i + 1 from n where i < 1000) " +
        "select 'a' || i, 132633958809800000 + i, ?, 'points', i from n",
      [GAME],
    );
    const last = String(132633958809800000n + 1001n);
    await sql("insert into scores (snowflake, player, game, unit, amount) values ('top', ?, ?, 'points', 999999)", [last, GAME]);
    const top = async (rule: RankRule) => (await ScoreService.getBoard(GAME, rule, 10)).map((row) => `${row.name} ${row.amount}`);
    expect((await top("latest")).slice(0, 2)).toEqual(["Player 1001 999999", "Player 1000 1000"]);
    // A later, lower score moves the last player off the top by latest, not by best.
    await sql("insert into scores (snowflake, player, game, unit, amount) values ('low', ?, ?, 'points', 1)", [last, GAME]);
    expect(await top("best")).toHaveLength(10);
    expect((await top("best"))[0]).toBe("Player 1001 999999");
    expect((await top("latest"))[0]).toBe("Player 1000 1000");
    expect(await ScoreService.getBoard(GAME, "latest", 2000)).toHaveLength(1001);
  });

  it.each<[string, () => Promise<unknown>]>([
    ["latest board", () => ScoreService.getBoard(GAME, "latest", 10)],
    ["best board", () => ScoreService.getBoard(GAME, "best", 10)],
    ["score list", () => ScoreService.getGameScores(GAME, "best")],
    ["one player's score list", () => ScoreService.getGameScores(GAME, "latest", ANN)],
    ["a player's games", () => ScoreService.getPlayerSummary(ANN)],
    ["a player's score count", () => ScoreService.countPlayerScores(ANN)],
  ])("the %s reads scores through an index, never a full scan", async (_, read) => {
    await arrange({ allow: [ANN], deny: [BOB] });
    const record = recordPage();
    await read();
    const [, , args] = record.timeline.find(([kind]) => kind === "send")!;
    const { query, values } = args as { query: string; values: unknown[] };
    const plan = (await page.host().invoke("plugin:sql|select", { db: "sqlite:scorin.db", query: `EXPLAIN QUERY PLAN ${query}`, values })) as { detail: string }[];
    const details = plan.map((row) => row.detail);
    expect(details.some((line) => /USING (COVERING )?INDEX scores_/.test(line))).toBe(true);
    // A scan is of a materialised sub-result or a roster list, never of the scores table.
    expect(details.filter((line) => /^SCAN (scores|s)\b/.test(line))).toEqual([]);
  });
});

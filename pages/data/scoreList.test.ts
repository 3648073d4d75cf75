import { describe, expect, it, vi } from "vitest";
import { usePage } from "../test/page";
import { getGameScores, type RankRule } from "./board";
import { followChanges, openBoard } from "./changes";
import { useGameStore } from "./games";
import { useScoreHistory } from "./history";
import { usePlayerStore } from "./players";
import { useRosterStore } from "./rosters";
import { countScores, getScoreWindow, PAGE_ROWS, useScoreList } from "./scoreList";
import { useScoreStore } from "./scores";

const LONG = "Maximilian Alexander von Hohenberg-Schillingsfürst";

describe("a score list fetched by windows", () => {
  const page = usePage();

  // Ties, a banned player, a deleted one and a player with one score: every way a place is
  // given or withheld, so the windows must agree with the whole list row for row.
  async function arrange() {
    const players = usePlayerStore.getState();
    const eve = (await players.createPlayer({ name: "Ève Lâm" }))!;
    const long = (await players.createPlayer({ name: LONG }))!;
    const renee = (await players.createPlayer({ name: "Renée Roux" }))!;
    const gone = (await players.createPlayer({ name: "Łukasz Nowak" }))!;
    const roster = await useRosterStore.getState().createRoster({ name: "Night", description: "", allow: [], deny: [renee.snowflake], opt_in: [], opt_out: [] });
    const created = await useGameStore.getState().createGame({ name: "Pinball", description: "" });
    await useGameStore.getState().editGame({ ...created, roster: roster.snowflake });
    const add = (player: string, amount: number) => useScoreStore.getState().createScore({ game: created.snowflake, player, units: "points", amount });
    for (const [player, amount] of [
      [eve, 500],
      [long, 500],
      [renee, 900],
      [gone, 800],
      [eve, 300],
      [long, 700],
      [eve, 650],
      [long, 100],
    ] as const) {
      await add(player.snowflake, amount);
    }
    await players.deletePlayer(gone);
    return { game: created.snowflake, eve: eve.snowflake, long: long.snowflake };
  }

  it("gives, window by window, the whole list's rows, places and count", async () => {
    const { game, eve, long } = await arrange();
    const cases: [RankRule, string | null][] = [
      ["best", null],
      ["latest", null],
      ["best", eve],
      ["latest", long],
    ];
    for (const [rule, player] of cases) {
      const whole = await getGameScores(game, rule, player);
      const windows = [];
      for (let offset = 0; offset < whole.length + 3; offset += 3) windows.push(...(await getScoreWindow({ game, rule, player }, offset, 3)));
      expect(windows, `${rule} ${player ?? "everyone"}`).toEqual(whole);
      expect(await countScores(game, player)).toBe(whole.length);
    }
    // The places are the board's: under "best" Ève's 650 leads; the banned and the deleted have none.
    const best = await getScoreWindow({ game, rule: "best", player: null }, 0, 10);
    expect(best.map((s) => [s.name, s.amount, s.position])).toEqual([
      [LONG, 100, null],
      ["Ève Lâm", 650, 2],
      [LONG, 700, 1],
      ["Ève Lâm", 300, null],
      [null, 800, null],
      ["Renée Roux", 900, null],
      [LONG, 500, null],
      ["Ève Lâm", 500, null],
    ]);
  });

  it("fetches about a screenful of a 20 000-score game, and only the pages in view as it scrolls", async () => {
    const { game, eve } = await arrange();
    await page.host().sql(
      `insert into scores (snowflake, player, game, unit, amount) with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000) select '9' || printf('%017d', i), ?, ?, 'points', (i * 7919) % 100000 + 1 from n`,
      [eve, game],
    );
    // Every row the bridge hands the page, counted where it arrives.
    let fetched = 0;
    const invoke = window.shell.invoke;
    window.shell.invoke = async (name, args) => {
      const reply = await invoke(name, args);
      if (name === "plugin:sql|select") fetched += (reply as unknown[]).length;
      return reply;
    };
    const list = useScoreList.getState();
    await list.show({ game, rule: "best", player: null });
    expect(useScoreList.getState().count).toBe(20_008);
    expect(fetched).toBe(PAGE_ROWS + 1);
    expect(useScoreList.getState().pages[0]![0]).toMatchObject({ name: "Ève Lâm", amount: ((20_000 * 7919) % 100_000) + 1 });

    // The end of the list: one page, the oldest score last.
    fetched = 0;
    await list.want(19_990, 20_007);
    expect(fetched).toBe(8 + 100);
    const pages = useScoreList.getState().pages;
    expect(Object.keys(pages).sort()).toEqual(["199", "200"]);
    expect(pages[200]!.at(-1)).toMatchObject({ name: "Ève Lâm", amount: 500 });
    // Asked again, nothing is fetched again.
    await list.want(19_990, 20_007);
    expect(fetched).toBe(108);
  });

  it("follows a correction taken back and a change made by another window", async () => {
    const { game, eve } = await arrange();
    const list = () => useScoreList.getState();
    const shown = () => list().pages[0]!.map((s) => [s.name, s.amount, s.position]);
    await list().show({ game, rule: "best", player: eve });
    expect(shown()).toEqual([
      ["Ève Lâm", 650, 2],
      ["Ève Lâm", 300, null],
      ["Ève Lâm", 500, null],
    ]);
    // Her newest down to 250: her 500 counts instead, and the undo brings the 650 back to the board.
    const { name: _name, position: _position, ...before } = list().pages[0]![0]!;
    const after = await useScoreStore.getState().changeScore(before, { amount: 250 });
    useScoreHistory.getState().record({ kind: "change", before, after, beforeName: "Ève Lâm", afterName: "Ève Lâm" });
    await list().reload([game]);
    expect(shown()).toEqual([
      ["Ève Lâm", 250, null],
      ["Ève Lâm", 300, null],
      ["Ève Lâm", 500, 2],
    ]);
    expect(await useScoreHistory.getState().undo()).toBeNull();
    await vi.waitFor(() => expect(shown()[0]).toEqual(["Ève Lâm", 650, 2]));

    // Another window deletes her oldest score: the host's change event reloads the list and its count.
    const close = openBoard(game);
    const stop = followChanges(window.shell.listen, { lists: false });
    try {
      await page.host().sql("delete from scores where game = ? and player = ? and amount = 500", [game, eve]);
      await vi.waitFor(() => expect(list().count).toBe(2));
      expect(shown()).toEqual([
        ["Ève Lâm", 650, 2],
        ["Ève Lâm", 300, null],
      ]);
    } finally {
      stop();
      close();
    }
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";
import { usePage } from "../test/page";
import { SQL_TIMESTAMP, recordPage } from "../test/record";
import { useGameStore } from "./games";
import { PlayerService, usePlayerStore } from "./players";
import { boardRequest, rankHighScores } from "./ranking";
import { ScoreService, useScoreStore, type ListedScore } from "./scores";

const store = () => useScoreStore.getState();
const GAME = "132633958809604096";
const OTHER_GAME = "132633958809604099";
const A = "132633958809604100";
const B = "132633958809604101";

afterEach(() => {
  vi.restoreAllMocks();
});

describe("scores", () => {
  const page = usePage();

  it("stores the typed amount as a number and reads the score back", async () => {
    const score = await store().createScore({ game: GAME, player: A, units: "points", amount: "42" });
    expect(Object.keys(score)).toEqual(["id", "snowflake", "player", "game", "units", "amount", "created_at", "updated_at"]);
    expect(score).toMatchObject({ game: GAME, player: A, units: "points", amount: 42 });
    expect(score.created_at).toMatch(SQL_TIMESTAMP);
    expect(store()).toMatchObject({ scores: [score], boards: {}, gameScoreList: null, loading: false, error: null });
  });

  it.each([
    ["nothing given", {}],
    ["empty texts", { game: "", player: "", units: "", amount: "" }],
    ["amount 0", { amount: 0 }],
  ])("fills placeholders for %s", async (_, record) => {
    const score = await ScoreService.addScore(record);
    expect(score).toMatchObject({ game: "BAD_GAME", player: "BAD_PLAYER", units: "BAD_UNITS", amount: 0 });
  });

  it("fetchBoard sets one game's board and leaves the others", async () => {
    const [ann, bob] = [await PlayerService.addPlayer({ name: "Ann" }), await PlayerService.addPlayer({ name: "Bob" })];
    await store().createScore({ game: GAME, player: ann.snowflake, units: "score", amount: 5 });
    await store().createScore({ game: OTHER_GAME, player: bob.snowflake, units: "score", amount: 6 });
    expect(store().boards).toEqual({});
    await store().fetchBoard(GAME, "latest", 10);
    await store().fetchBoard(OTHER_GAME, "best", 10);
    const other = store().boards[OTHER_GAME];
    await store().createScore({ game: GAME, player: bob.snowflake, units: "score", amount: 9 });
    await store().fetchBoard(GAME, "latest", 10);
    expect(store().boards[GAME]).toMatchObject({ rule: "latest", limit: 10 });
    expect(store().boards[GAME]!.rows.map((s) => [s.name, s.amount])).toEqual([["Bob", 9], ["Ann", 5]]);
    expect(store().boards[OTHER_GAME]).toBe(other);
  });

  it("keeps only the answer to the newest request of a board", async () => {
    const ann = await PlayerService.addPlayer({ name: "Ann" });
    for (const amount of [100, 50]) await store().createScore({ game: GAME, player: ann.snowflake, units: "score", amount });
    const older = store().fetchBoard(GAME, "latest", 10);
    const newer = store().fetchBoard(GAME, "best", 10);
    await Promise.all([newer, older]);
    expect(store().boards[GAME]).toMatchObject({ rule: "best", rows: [{ amount: 100 }] });
  });

  it("shows an earlier request's answer that comes first, and never one that comes after a later answer", async () => {
    const answers: Record<string, (rows: never[]) => void> = {};
    const getBoard = vi.spyOn(ScoreService, "getBoard").mockImplementation((_game, rule) => new Promise((resolve) => (answers[rule ?? "own"] = resolve)));
    try {
      const row = (amount: number) => [{ amount }] as never[];
      // The earlier request is answered first: its rows show until the later answer replaces them.
      const earlier = store().fetchBoard(GAME, "latest", 10);
      const later = store().fetchBoard(GAME, "best", 10);
      answers.latest!(row(1));
      await earlier;
      expect(store().boards[GAME]).toMatchObject({ rule: "latest", rows: [{ amount: 1 }] });
      answers.best!(row(2));
      await later;
      expect(store().boards[GAME]).toMatchObject({ rule: "best", rows: [{ amount: 2 }] });
      // The later request is answered first: the earlier answer, coming after it, is dropped.
      const slow = store().fetchBoard(GAME, "latest", 10);
      const fast = store().fetchBoard(GAME, "best", 10);
      answers.best!(row(4));
      await fast;
      answers.latest!(row(3));
      await slow;
      expect(store().boards[GAME]).toMatchObject({ rule: "best", rows: [{ amount: 4 }] });
    } finally {
      getBoard.mockRestore();
    }
  });

  it("ranks a game's board by its rule: latest unless the game says best", async () => {
    const game = await useGameStore.getState().createGame({ name: "Pinball" });
    const ann = await usePlayerStore.getState().createPlayer({ name: "Ann" });
    const bob = await usePlayerStore.getState().createPlayer({ name: "Bob" });
    const entry = (player: string, amount: number) =>
      store().createScore({ game: game.snowflake, player, units: "score", amount: String(amount) });
    await entry(ann.snowflake, 100);
    await entry(bob.snowflake, 70);
    await entry(ann.snowflake, 50);
    expect(rankHighScores(game.snowflake).entries).toEqual([]); // nothing fetched yet
    expect(boardRequest(game)).toEqual({ rule: "latest", limit: 10 });
    await store().fetchBoard(game.snowflake, "latest", 10);
    expect(rankHighScores(game.snowflake)).toEqual({
      game,
      title: "High Scores",
      rows: 10,
      entries: [{ player: "Bob", score: 70 }, { player: "Ann", score: 50 }],
    });
    expect(boardRequest({ data: { rank: "best" } })).toEqual({ rule: "best", limit: 10 });
    await store().fetchBoard(game.snowflake, "best", 10);
    expect(rankHighScores(game.snowflake).entries).toEqual([{ player: "Ann", score: 100 }, { player: "Bob", score: 70 }]);
  });

  it("lists a game's scores newest first with names and board places, for one player too", async () => {
    const ann = await PlayerService.addPlayer({ name: "Ève Dubois" });
    const bob = await PlayerService.addPlayer({ name: "Bob" });
    const add = (player: string, amount: number) => store().createScore({ game: GAME, player, units: "laps", amount });
    await add(ann.snowflake, 100);
    await add(bob.snowflake, 70);
    await add(ann.snowflake, 50);
    await add("132633958809609999", 900); // a deleted player's score stays listed, without a place
    await store().fetchGameScores(GAME, "best");
    const row = (s: ListedScore) => [s.name, s.amount, s.units, s.position];
    expect(store().gameScoreList!.rows.map(row)).toEqual([
      [null, 900, "laps", null], ["Ève Dubois", 50, "laps", null], ["Bob", 70, "laps", 2], ["Ève Dubois", 100, "laps", 1],
    ]);
    await store().fetchGameScores(GAME, "latest", ann.snowflake);
    expect(store().gameScoreList).toMatchObject({ game: GAME, rule: "latest", player: ann.snowflake });
    expect(store().gameScoreList!.rows.map(row)).toEqual([["Ève Dubois", 50, "laps", 2], ["Ève Dubois", 100, "laps", null]]);
  });

  it("changeScore corrects amount and player, and the board and list follow", async () => {
    const ann = await PlayerService.addPlayer({ name: "Ann" });
    const bob = await PlayerService.addPlayer({ name: "Bob" });
    const older = await store().createScore({ game: GAME, player: ann.snowflake, units: "score", amount: 10 });
    await store().createScore({ game: GAME, player: ann.snowflake, units: "score", amount: 20 });
    await store().fetchBoard(GAME, "latest", 10);
    await store().fetchGameScores(GAME, "latest");
    const changed = await store().changeScore(older, { amount: "30", player: bob.snowflake });
    expect(changed).toEqual({ ...older, amount: 30, player: bob.snowflake });
    expect(store().boards[GAME]!.rows.map((s) => [s.name, s.amount])).toEqual([["Bob", 30], ["Ann", 20]]);
    expect(store().gameScoreList!.rows.map((s) => [s.name, s.position])).toEqual([["Ann", 2], ["Bob", 1]]);
    await store().removeScore(changed.snowflake);
    expect(store().boards[GAME]!.rows.map((s) => s.name)).toEqual(["Ann"]);
    expect(store().gameScoreList!.rows).toHaveLength(1);
    await expect(store().changeScore({ ...older, id: 999 }, { amount: 1 })).rejects.toThrow("Failed to process Score");
  });

  it("sums up a player's scores per game and counts them", async () => {
    const ann = await PlayerService.addPlayer({ name: "Ann" });
    const pinball = await useGameStore.getState().createGame({ name: "Pinball" });
    for (const [game, amount] of [[pinball.snowflake, 100], [OTHER_GAME, 7], [pinball.snowflake, 300], [pinball.snowflake, 200]] as const) {
      await store().createScore({ game, player: ann.snowflake, units: "points", amount });
    }
    expect(await ScoreService.getPlayerSummary(ann.snowflake)).toEqual([
      { game: pinball.snowflake, name: "Pinball", count: 3, best: 300, latest: 200, units: "points" },
      { game: OTHER_GAME, name: null, count: 1, best: 7, latest: 7, units: "points" },
    ]);
    expect(await ScoreService.countPlayerScores(ann.snowflake)).toBe(4);
    expect(await ScoreService.countPlayerScores("nobody")).toBe(0);
  });

  it("lists scores by amount and narrows with fetchScore", async () => {
    const high = await store().createScore({ game: GAME, player: A, units: "score", amount: 30 });
    await store().createScore({ game: GAME, player: B, units: "score", amount: 10 });
    await store().fetchScores();
    expect(store().scores.map((s) => s.amount)).toEqual([10, 30]);
    await store().fetchScore(high.id);
    expect(store().scores).toEqual([high]);
  });

  it("updateScore writes with placeholders, keeps the timestamps and re-reads by snowflake", async () => {
    const score = await ScoreService.addScore({ game: GAME, player: A, units: "score", amount: 3 });
    const updated = await ScoreService.updateScore({ id: score.id, snowflake: score.snowflake, amount: "8" });
    expect(updated).toEqual({ ...score, game: "BAD_GAME", player: "BAD_PLAYER", units: "BAD_UNITS", amount: 8 });
    // Without an id nothing is written, so nothing has the given snowflake.
    await expect(ScoreService.updateScore({ snowflake: "none", amount: 1 })).rejects.toThrow("Failed to process Score");
    // Without a snowflake the row keeps its identity.
    await expect(ScoreService.updateScore({ id: score.id, amount: 9 })).rejects.toThrow("Failed to process Score");
    expect((await ScoreService.getScore(score.id))[0]).toEqual(updated);
  });

  it("deleteScore reads the deleted row back", async () => {
    const score = await ScoreService.addScore({ game: GAME, player: A, units: "score", amount: 3 });
    expect(await ScoreService.deleteScore(score)).toEqual([score]);
    expect(await ScoreService.deleteScore({})).toEqual([]);
  });

  it("removeScore deletes exactly one score by its snowflake and fails for one that is gone", async () => {
    const kept = await store().createScore({ game: GAME, player: A, units: "score", amount: 5 });
    const taken = await store().createScore({ game: GAME, player: A, units: "score", amount: 7 });
    recordPage();
    expect(await store().removeScore(taken.snowflake)).toEqual(taken);
    expect(store()).toMatchObject({ scores: [kept], error: null, loading: false });
    await expect(store().removeScore(taken.snowflake)).rejects.toThrow("Failed to delete Score - no such score");
    expect(store()).toMatchObject({ error: "Failed to delete Score - no such score", scores: [kept] });
  });

  it("records bridge failures; a failed refresh keeps the game's last board", async () => {
    const score = await store().createScore({ game: GAME, player: A, units: "score", amount: 3 });
    await store().fetchBoard(GAME, "latest", 10);
    const shown = store().boards[GAME];
    await page.host().sql("drop table scores");
    const record = recordPage();

    await store().fetchBoard(GAME, "latest", 10);
    expect(store()).toMatchObject({ error: "Failed to fetch board", loading: false });
    expect(store().boards[GAME]).toBe(shown);

    await expect(store().createScore({ game: GAME, player: A, units: "score", amount: 1 })).rejects.toThrow("Failed to process Score");
    expect(store()).toMatchObject({ error: "Failed to process Score", scores: [score] });

    await store().fetchScore(score.id);
    expect(store()).toMatchObject({ error: "Failed to fetch Score", scores: [score] });

    await store().fetchScores();
    expect(store()).toMatchObject({ error: "Failed to fetch Scores", scores: [], loading: false });
    expect(record.logs("error").map(([first]) => first)).toEqual([
      "SQL Error:", "Error in getBoard:", "Failed to fetch board:",
      "SQL Error:", "Error in addScore:", "Failed to create Score:",
      "SQL Error:", "Failed to fetch Score:",
      "SQL Error:", "Error in getscores:", "Failed to fetch Scores:",
    ]);
  });
});

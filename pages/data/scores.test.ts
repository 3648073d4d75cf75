import { afterEach, describe, expect, it, vi } from "vitest";
import { usePage } from "../test/page";
import { SQL_TIMESTAMP, recordPage } from "../test/record";
import { useGameStore } from "./games";
import { usePlayerStore } from "./players";
import { rankHighScores } from "./ranking";
import { useRosterStore } from "./rosters";
import { ScoreService, useScoreStore } from "./scores";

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
    expect(store()).toMatchObject({ scores: [score], gameScores: {}, loading: false, error: null });
  });

  it.each([
    ["nothing given", {}],
    ["empty texts", { game: "", player: "", units: "", amount: "" }],
    ["amount 0", { amount: 0 }],
  ])("fills placeholders for %s", async (_, record) => {
    const score = await ScoreService.addScore(record);
    expect(score).toMatchObject({ game: "BAD_GAME", player: "BAD_PLAYER", units: "BAD_UNITS", amount: 0 });
  });

  it("keeps each player's latest score per game, whatever its amount", async () => {
    for (const [player, amount, game] of [
      [A, 100, GAME], [B, 70, GAME], [A, 50, GAME], [B, 80, OTHER_GAME], ["a" + A, 1, GAME],
    ] as const) {
      await ScoreService.addScore({ game, player, units: "score", amount });
    }
    const record = recordPage();
    const rows = await ScoreService.getUniqueScoresByGame(GAME, 1000);
    expect(rows.map((s) => [s.player, s.amount])).toEqual([[A, 50], [B, 70], ["a" + A, 1]]);
    expect(record.logs("log")[0]![0]).toContain(
      '"scores"."id" in (select max(id) from "scores" where "scores"."game" = ? group by "scores"."player") ' +
        'order by "scores"."player" COLLATE NOCASE asc, "scores"."amount" asc limit ? -- params: ["' + GAME + '", 1000]',
    );
    expect(await ScoreService.getUniqueScoresByGame("", 1000)).toEqual([]);
    expect(await ScoreService.getUniqueScoresByGame(GAME, 1)).toHaveLength(1);
  });

  it("orders player snowflakes without regard to letter case", async () => {
    for (const player of ["b", "A", "a", "B"]) await ScoreService.addScore({ game: GAME, player, units: "s", amount: 1 });
    const rows = await ScoreService.getUniqueScoresByGame(GAME, 10);
    expect(rows.map((s) => s.player.toLowerCase())).toEqual(["a", "a", "b", "b"]);
  });

  it("fetchUniqueScoresByGame sets one game's entry and leaves the others", async () => {
    await store().createScore({ game: GAME, player: A, units: "score", amount: 5 });
    await store().createScore({ game: OTHER_GAME, player: B, units: "score", amount: 6 });
    expect(store().gameScores).toEqual({});
    await store().fetchUniqueScoresByGame(GAME);
    await store().fetchUniqueScoresByGame(OTHER_GAME);
    const other = store().gameScores[OTHER_GAME];
    await store().createScore({ game: GAME, player: B, units: "score", amount: 9 });
    await store().fetchUniqueScoresByGame(GAME);
    expect(store().gameScores[GAME]!.map((s) => s.amount)).toEqual([5, 9]);
    expect(store().gameScores[OTHER_GAME]).toBe(other);
  });

  it("ranks a game's board from the stores: latest score, not best", async () => {
    const game = await useGameStore.getState().createGame({ name: "Pinball" });
    const ann = await usePlayerStore.getState().createPlayer({ name: "Ann" });
    const bob = await usePlayerStore.getState().createPlayer({ name: "Bob" });
    await useRosterStore.getState().createRoster({ name: "Team", description: "", allow: [], deny: [], opt_in: [], opt_out: [] });
    const entry = (player: string, amount: number) =>
      store().createScore({ game: game.snowflake, player, units: "score", amount: String(amount) });
    await entry(ann.snowflake, 100);
    await entry(bob.snowflake, 70);
    await entry(ann.snowflake, 50);
    expect(rankHighScores(game.snowflake).entries).toEqual([]); // nothing fetched yet
    await store().fetchUniqueScoresByGame(game.snowflake);
    expect(rankHighScores(game.snowflake)).toEqual({
      game,
      title: "High Scores",
      rows: 10,
      entries: [{ player: "Bob", score: 70 }, { player: "Ann", score: 50 }],
    });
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
    await store().fetchUniqueScoresByGame(GAME);
    expect(store().gameScores[GAME]).toEqual([kept]);
    await expect(store().removeScore(taken.snowflake)).rejects.toThrow("Failed to delete Score - no such score");
    expect(store()).toMatchObject({ error: "Failed to delete Score - no such score", scores: [kept] });
  });

  it("records bridge failures; a failed refresh keeps the game's last list", async () => {
    const score = await store().createScore({ game: GAME, player: A, units: "score", amount: 3 });
    await store().fetchUniqueScoresByGame(GAME);
    const shown = store().gameScores[GAME];
    await page.host().sql("drop table scores");
    const record = recordPage();

    await store().fetchUniqueScoresByGame(GAME);
    expect(store()).toMatchObject({ error: "Failed to fetch Unique Scores by Game", loading: false });
    expect(store().gameScores[GAME]).toBe(shown);

    await expect(store().createScore({ game: GAME, player: A, units: "score", amount: 1 })).rejects.toThrow("Failed to process Score");
    expect(store()).toMatchObject({ error: "Failed to process Score", scores: [score] });

    await store().fetchScore(score.id);
    expect(store()).toMatchObject({ error: "Failed to fetch Score", scores: [score] });

    await store().fetchScores();
    expect(store()).toMatchObject({ error: "Failed to fetch Scores", scores: [], loading: false });
    expect(record.logs("error").map(([first]) => first)).toEqual([
      "SQL Error:", "Error in getUniqueScoresByGame:", "Failed to fetch Unique Scores by Game:",
      "SQL Error:", "Error in addScore:", "Failed to create Score:",
      "SQL Error:", "Failed to fetch Score:",
      "SQL Error:", "Error in getscores:", "Failed to fetch Scores:",
    ]);
  });
});

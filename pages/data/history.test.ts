import { afterEach, describe, expect, it, vi } from "vitest";
import { usePage } from "../test/page";
import { HISTORY_LIMIT, NOTHING_TO_UNDO, UNDO_RUNNING, useScoreHistory } from "./history";
import type { Score } from "./schema";
import { ScoreService, useScoreStore } from "./scores";

const GAME = "132633958809604096";
const ADA = "132633958809604100";
const BO = "132633958809604101";

const history = () => useScoreHistory.getState();

afterEach(() => {
  vi.restoreAllMocks();
});

describe("score history", () => {
  const page = usePage();
  type Row = { id: number; snowflake: string; amount: number };
  const stored = async () =>
    (await page.host().invoke("plugin:sql|select", {
      db: "sqlite:scorin.db",
      query: "select id, snowflake, player, game, unit, amount, created_at, updated_at from scores order by id",
      values: [],
    })) as Row[];

  it("takes back adds, changes and deletes newest first, each once, restoring rows exactly", async () => {
    const add = (player: string, amount: number) => useScoreStore.getState().createScore({ game: GAME, player, units: "points", amount });
    const old = await add(ADA, 500);
    const keep = await add(BO, 70);
    const start = await stored();
    expect(start).toHaveLength(2);
    // The game's score list is on screen, so an undo must show in it.
    await useScoreStore.getState().fetchGameScores(GAME, "best");

    const added = await add(ADA, 1200);
    history().record({ kind: "add", score: added, label: "1200 for Ada" });
    const changed = await ScoreService.updateScore({ ...old, player: BO, amount: 50 });
    history().record({ kind: "change", before: old, after: changed, label: "500 for Ada" });
    const [deleted] = (await ScoreService.deleteScore(keep)) as Score[];
    history().record({ kind: "delete", score: deleted!, label: "70 for Bo" });
    expect(history().steps.map((s) => s.label)).toEqual(["1200 for Ada", "500 for Ada", "70 for Bo"]);

    expect(await history().undo()).toBeNull();
    // Back with its own id, snowflake and times.
    expect((await stored()).filter((row) => row.snowflake === keep.snowflake)).toEqual(
      start.filter((row) => row.snowflake === keep.snowflake),
    );
    expect(await history().undo()).toBeNull();
    expect(await history().undo()).toBeNull();
    expect(await stored()).toEqual(start);
    expect(history().steps).toEqual([]);
    // Each step went once: nothing is left to take back, and nothing more changes.
    expect(await history().undo()).toBe(NOTHING_TO_UNDO);
    expect(await stored()).toEqual(start);
    await vi.waitFor(() => expect(useScoreStore.getState().gameScoreList?.rows.map((s) => s.amount)).toEqual([70, 500]));
  });

  it("runs one undo at a time: a second click while the first is stored takes nothing back", async () => {
    const first = await useScoreStore.getState().createScore({ game: GAME, player: ADA, units: "points", amount: 1 });
    const second = await useScoreStore.getState().createScore({ game: GAME, player: ADA, units: "points", amount: 2 });
    history().record({ kind: "add", score: first, label: "1 for Ada" });
    history().record({ kind: "add", score: second, label: "2 for Ada" });
    const [a, b] = await Promise.all([history().undo(), history().undo()]);
    expect([a, b]).toEqual([null, UNDO_RUNNING]);
    expect(history().steps.map((s) => s.label)).toEqual(["1 for Ada"]);
    expect((await stored()).map((r) => r.amount)).toEqual([1]);
  });

  it.each<[string, (score: Score) => Promise<unknown>, string]>([
    ["an added score removed meanwhile", (score) => page.host().sql(`delete from scores where snowflake = '${score.snowflake}'`), "Could not undo 9 for Ada: the score is no longer stored"],
    ["a store that fails", () => page.host().sql("alter table scores rename to gone"), "Could not undo 9 for Ada: the store failed"],
  ])("says so and changes nothing on %s", async (_, spoil, message) => {
    const other = await useScoreStore.getState().createScore({ game: GAME, player: BO, units: "points", amount: 3 });
    const score = await useScoreStore.getState().createScore({ game: GAME, player: ADA, units: "points", amount: 9 });
    history().record({ kind: "add", score: other, label: "3 for Bo" });
    history().record({ kind: "add", score, label: "9 for Ada" });
    await spoil(score);
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(await history().undo()).toBe(message);
    expect(history().steps.map((s) => s.label)).toEqual(["3 for Bo", "9 for Ada"]);
    expect(history().undoing).toBe(false);
  });

  it("refuses to bring back a deleted score whose identity is stored again", async () => {
    const score = await useScoreStore.getState().createScore({ game: GAME, player: ADA, units: "points", amount: 4 });
    history().record({ kind: "delete", score, label: "4 for Ada" });
    expect(await history().undo()).toBe("Could not undo 4 for Ada: the score is stored already");
    expect((await stored()).length).toBe(1);
  });

  it(`keeps the newest ${HISTORY_LIMIT} steps`, () => {
    const score = { snowflake: "x", game: GAME } as Score;
    for (let i = 1; i <= HISTORY_LIMIT + 5; i++) history().record({ kind: "add", score, label: String(i) });
    expect(history().steps.map((s) => s.label)).toEqual(Array.from({ length: HISTORY_LIMIT }, (_, i) => String(i + 6)));
  });
});

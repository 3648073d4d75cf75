import { afterEach, describe, expect, it, vi } from "vitest";
import { usePage } from "../test/page";
import { HISTORY_LIMIT, NOTHING_TO_REDO, NOTHING_TO_UNDO, STEP_RUNNING, stepLabel, useScoreHistory, type ScoreStep } from "./history";
import type { Score } from "./schema";
import { ScoreService, useScoreStore } from "./scores";

const GAME = "132633958809604096";
const ADA = "132633958809604100";
const BO = "132633958809604101";

const history = () => useScoreHistory.getState();
const labels = (steps: ScoreStep[]) => steps.map(stepLabel);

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
    history().record({ kind: "add", score: added, name: "Ada" });
    const changed = await ScoreService.updateScore({ ...old, player: BO, amount: 50 });
    history().record({ kind: "change", before: old, after: changed, beforeName: "Ada", afterName: "Bo" });
    const [deleted] = (await ScoreService.deleteScore(keep)) as Score[];
    history().record({ kind: "delete", score: deleted!, name: "Bo" });
    expect(labels(history().steps)).toEqual(["add 1,200 for Ada", "change 500 for Ada → 50 for Bo", "delete 70 for Bo"]);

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
    history().record({ kind: "add", score: first, name: "Ada" });
    history().record({ kind: "add", score: second, name: "Ada" });
    const [a, b] = await Promise.all([history().undo(), history().undo()]);
    expect([a, b]).toEqual([null, STEP_RUNNING]);
    expect(labels(history().steps)).toEqual(["add 1 for Ada"]);
    expect((await stored()).map((r) => r.amount)).toEqual([1]);
    // A redo pressed while an undo is stored waits its turn the same way.
    const [c, d] = await Promise.all([history().undo(), history().redo()]);
    expect([c, d]).toEqual([null, STEP_RUNNING]);
    expect(labels(history().undone)).toEqual(["add 2 for Ada", "add 1 for Ada"]);
  });

  it.each<[string, (score: Score) => Promise<unknown>, string]>([
    ["an added score removed meanwhile", (score) => page.host().sql(`delete from scores where snowflake = '${score.snowflake}'`), "Could not undo add 9 for Ada: the score is no longer stored"],
    ["a store that fails", () => page.host().sql("alter table scores rename to gone"), "Could not undo add 9 for Ada: the store failed"],
  ])("says so and changes nothing on %s", async (_, spoil, message) => {
    const other = await useScoreStore.getState().createScore({ game: GAME, player: BO, units: "points", amount: 3 });
    const score = await useScoreStore.getState().createScore({ game: GAME, player: ADA, units: "points", amount: 9 });
    history().record({ kind: "add", score: other, name: "Bo" });
    history().record({ kind: "add", score, name: "Ada" });
    await spoil(score);
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(await history().undo()).toBe(message);
    expect(labels(history().steps)).toEqual(["add 3 for Bo", "add 9 for Ada"]);
    expect(history().undone).toEqual([]);
    expect(history().busy).toBe(false);
  });

  it("refuses to bring back a deleted score whose identity is stored again", async () => {
    const score = await useScoreStore.getState().createScore({ game: GAME, player: ADA, units: "points", amount: 4 });
    history().record({ kind: "delete", score, name: "Ada" });
    expect(await history().undo()).toBe("Could not undo delete 4 for Ada: the score is stored already");
    expect((await stored()).length).toBe(1);
  });

  it("makes again what was undone, newest undo first, until a new step is recorded", async () => {
    const add = (player: string, amount: number) => useScoreStore.getState().createScore({ game: GAME, player, units: "points", amount });
    const kept = await add(BO, 70);
    const added = await add(ADA, 1200);
    history().record({ kind: "add", score: added, name: "Ada" });
    const changed = await ScoreService.updateScore({ ...kept, amount: 89_000_000 });
    history().record({ kind: "change", before: kept, after: changed, beforeName: "Bo", afterName: "Bo" });
    const [deleted] = (await ScoreService.deleteScore(added)) as Score[];
    history().record({ kind: "delete", score: deleted!, name: "Ada" });
    const done = await stored();

    expect(await history().redo()).toBe(NOTHING_TO_REDO);
    for (let i = 0; i < 3; i++) expect(await history().undo()).toBeNull();
    expect(labels(history().undone)).toEqual(["delete 1,200 for Ada", "change 70 → 89,000,000 for Bo", "add 1,200 for Ada"]);
    expect((await stored()).map((r) => r.amount)).toEqual([70]);
    for (let i = 0; i < 3; i++) expect(await history().redo()).toBeNull();
    // The same rows as before the undos: identities, amounts and times.
    expect(await stored()).toEqual(done);
    expect(history().undone).toEqual([]);
    expect(await history().redo()).toBe(NOTHING_TO_REDO);

    // A redo that finds its row taken meanwhile says so and keeps the step.
    expect(await history().undo()).toBeNull();
    await page.host().sql(`delete from scores where snowflake = '${kept.snowflake}'`);
    expect(await history().undo()).toBe("Could not undo change 70 → 89,000,000 for Bo: the score is no longer stored");
    expect(await history().redo()).toBeNull();
    expect(labels(history().steps)).toEqual(["add 1,200 for Ada", "change 70 → 89,000,000 for Bo", "delete 1,200 for Ada"]);

    // A new step ends what could be redone.
    expect(await history().undo()).toBeNull();
    history().record({ kind: "add", score: await add(ADA, 5), name: "Ada" });
    expect(history().undone).toEqual([]);
  });

  it.each<[string, ScoreStep, string]>([
    ["an add", { kind: "add", score: { amount: 1200 } as Score, name: "Ada" }, "add 1,200 for Ada"],
    ["a change of amount", { kind: "change", before: { amount: 89_000_000, player: "1" } as Score, after: { amount: 1234, player: "1" } as Score, beforeName: "Ève Lâm", afterName: "Ève Lâm" }, "change 89,000,000 → 1,234 for Ève Lâm"],
    ["a change of player", { kind: "change", before: { amount: 5, player: "1" } as Score, after: { amount: 5, player: "2" } as Score, beforeName: "Ada", afterName: "Maximilian Alexander von Hohenberg-Schillingsfürst" }, "change 5 for Ada → 5 for Maximilian Alexander von Hohenberg-Schillingsfürst"],
    ["a delete", { kind: "delete", score: { amount: 1234 } as Score, name: "Ève Lâm" }, "delete 1,234 for Ève Lâm"],
    ["a deleted player's score", { kind: "delete", score: { amount: 3 } as Score, name: null }, "delete 3 for a deleted player"],
  ])("names %s by what it did", (_, step, label) => {
    expect(stepLabel(step)).toBe(label);
  });

  it(`keeps the newest ${HISTORY_LIMIT} steps`, () => {
    const score = { snowflake: "x", game: GAME } as Score;
    for (let i = 1; i <= HISTORY_LIMIT + 5; i++) history().record({ kind: "add", score: { ...score, amount: i }, name: "Ada" });
    expect(labels(history().steps)).toEqual(Array.from({ length: HISTORY_LIMIT }, (_, i) => `add ${i + 6} for Ada`));
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";
import { PlayerService } from "../../data/players";
import { useScoreStore } from "../../data/scores";
import { usePage } from "../../test/page";
import { recordPage } from "../../test/record";
import { normalizeAmount } from "../../data/validation";
import { addScore, CREATE_FAILED, newEntry, type ScoreEntryState } from "./scoreEntry";

const GAME = "132633958809604096";
const ADA = "132633958809604100";

afterEach(() => {
  vi.restoreAllMocks();
});

describe("score entry", () => {
  const page = usePage();
  const entry = (changes: Partial<ScoreEntryState>): ScoreEntryState => ({ units: "score", amount: "100", player: ADA, game: GAME, ...changes });

  it.each<[string, Partial<ScoreEntryState>, string]>([
    ["an empty amount", { amount: "" }, "Please add an amount to update"],
    ["an amount of 0", { amount: "0" }, "Please add an amount to update"],
    ["a negative amount", { amount: "-5" }, "Please add an amount to update"],
    ["a fraction below 1", { amount: "0.5" }, "Please add an amount to update"],
    ["an amount that is no number", { amount: "abc" }, "Expected number, received nan"],
    ["no player", { player: "" }, "Please select a player"],
    ["a 17-digit player", { player: "13263395880960410" }, "Please select a player"],
    ["no game", { game: "" }, "Please select a game"],
    ["no unit, checked first", { units: "", amount: "", player: "", game: "" }, "Please add an amount to update"],
    ["amount before player before game", { amount: "x", player: "", game: "" }, "Expected number, received nan"],
    ["player before game", { player: "", game: "" }, "Please select a player"],
  ])("refuses %s with its message and stores nothing", async (_, changes, message) => {
    const record = recordPage();
    expect(await addScore(entry(changes))).toEqual({ ok: false, message });
    expect(record.sent()).toEqual([]);
    expect(record.logs("error", "Error in createNewScore:")).toHaveLength(1);
  });

  it("stores the amount without its grouping and reloads the game's board", async () => {
    recordPage();
    const ada = (await PlayerService.addPlayer({ name: "Ada" })).snowflake;
    await useScoreStore.getState().fetchBoard(GAME, "latest", 10);
    const board = () => useScoreStore.getState().boards[GAME]!.rows.map((row) => row.snowflake);
    const first = await addScore(entry({ amount: "12,500", player: ada }));
    const second = await addScore(entry({ amount: "10", player: ada }));
    if (!first.ok || !second.ok) throw new Error("adds failed");
    expect(first.score.amount).toBe(12500);
    expect(second.score).toMatchObject({ game: GAME, player: ada, units: "score", amount: 10 });
    await vi.waitFor(() => expect(board()).toEqual([second.score.snowflake]));
  });

  it.each<[string, string]>([
    ["12,500", "12500"],
    ["12 500", "12500"],
    ["12\u00a0500", "12500"],
    ["12'500", "12500"],
    ["12’500", "12500"],
    ["12.500.000", "12500000"],
    ["1,234,567.5", "1234567.5"],
    [" 2,000 ", "2000"],
    // A lone decimal point stays a decimal.
    ["12.500", "12.500"],
    ["12.5", "12.5"],
    // Not grouping: left as typed for the checks to refuse or read.
    ["12,50", "12,50"],
    ["1,2345", "1,2345"],
    ["1,234 567", "1,234 567"],
    ["1.234,5", "1.234,5"],
    ["abc", "abc"],
    ["", ""],
  ])("reads %j as %j", (typed, expected) => {
    expect(normalizeAmount(typed)).toBe(expected);
  });

  it("reports a store failure as one text", async () => {
    await page.host().sql("drop table scores");
    const record = recordPage();
    expect(await addScore(entry({}))).toEqual({ ok: false, message: CREATE_FAILED });
    expect(record.logs("error", "Error in createNewScore:")).toHaveLength(1);
  });

  it("starts in the game's first unit, else Score", () => {
    expect(newEntry({ snowflake: GAME, data: { units: ["laps", "points"] } })).toEqual({ units: "laps", amount: "", player: "", game: GAME });
    expect(newEntry({ snowflake: GAME, data: '{"units":["laps"]}' as never }).units).toBe("laps");
    for (const data of [null, {}, { units: [] }, { units: [""] }, "{oops"]) {
      expect(newEntry({ snowflake: GAME, data: data as never }).units).toBe("Score");
    }
    expect(newEntry(null)).toEqual({ units: "Score", amount: "", player: "", game: "" });
  });
});

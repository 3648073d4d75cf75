import { afterEach, describe, expect, it, vi } from "vitest";
import { useExperienceStore } from "../../data/experience";
import { parseGameData, useGameStore } from "../../data/games";
import type { Game, GameData } from "../../data/schema";
import { usePage } from "../../test/page";
import { recordPage } from "../../test/record";
import { editorState, issuesFor, mergeColors, mergeDisplays, saveEditor } from "./gameEditors";
import { setPath } from "./setPath";

afterEach(() => {
  vi.restoreAllMocks();
});

const FULL: GameData = {
  category: "table",
  units: ["laps"],
  colors: { background: "#111111", text: "#eeeeee", tableRow: "#333333" },
  displays: [{ title: "Hall", rows: "7" }],
};

describe("editor merge rules", () => {
  it.each<[string, GameData, GameData, GameData]>([
    ["picked colours over the old ones, other members kept", FULL, { colors: { background: "#000000", primary: "#ff000080" } },
      { ...FULL, colors: { background: "#000000", text: "#eeeeee", tableRow: "#333333", primary: "#ff000080" } }],
    ["a game without colours gets the picked ones", { units: ["laps"] }, { colors: { background: "navy" } },
      { units: ["laps"], colors: { background: "navy" } }],
    ["colours that are not an object are replaced", { colors: "oops" as never }, { colors: { background: "red" } },
      { colors: { background: "red" } }],
  ])("layout: %s", (_, data, form, expected) => {
    expect(mergeColors(data, form)).toEqual(expected);
  });

  it.each<[string, GameData, GameData, GameData]>([
    ["displays replaced as a whole, colours kept", FULL, { displays: [{ title: "Top", rows: "3" }], colors: { background: "red" } },
      { ...FULL, displays: [{ title: "Top", rows: "3" }] }],
    ["no displays in the form give an empty list", FULL, {}, { ...FULL, displays: [] }],
  ])("display: %s", (_, data, form, expected) => {
    expect(mergeDisplays(data, form)).toEqual(expected);
  });

  it("edits stored JSON text as the parsed document, and text that does not parse as an empty one", () => {
    const game = { id: 1, snowflake: "1", name: "Pinball", data: JSON.stringify(FULL) } as unknown as Game;
    expect(editorState(game).data).toEqual(FULL);
    expect(editorState({ ...game, data: "{not json" as never }).data).toEqual({});
    expect(editorState(null)).toEqual({ data: {} });
    expect(parseGameData("[1,2]")).toEqual({});
  });

  it("shows an issue under the field its path names, or under every field below it", () => {
    const issues = [{ path: "data.displays", message: "Required" }, { path: "data.colors.background", message: "Required" }];
    expect(issuesFor("data.displays[0].title", issues)).toBe("Required");
    expect(issuesFor("data.displays[0].rows", issues)).toBe("Required");
    expect(issuesFor("data.colors.background", issues)).toBe("Required");
    expect(issuesFor("data.colors.text", issues)).toBeUndefined();
  });
});

describe("saving the editors", () => {
  const page = usePage();
  const games = () => useGameStore.getState();

  async function storedGame(data: GameData) {
    const game = await games().createGame({ name: "Pinball", description: "" });
    await games().editGame({ ...game, data });
    await games().fetchGames();
    useExperienceStore.getState().setExpSelected({ game });
    return game;
  }

  const stored = async (id: number) => {
    await games().fetchGames();
    return parseGameData(games().games.find((g) => g.id === id)!.data);
  };

  it("colours keep the displays, category and units; the display settings then keep the colours", async () => {
    const game = await storedGame(FULL);
    recordPage();
    let layout = editorState(games().games[0]);
    layout = setPath(layout, "data.colors.background", "#000000");
    layout = setPath(layout, "data.colors.tableAlt", "#ff880080");
    expect(await saveEditor("layout", layout)).toEqual({ ok: true });
    expect(useExperienceStore.getState().experience).toMatchObject({ view: "game", modal: "none" });
    const afterLayout = await stored(game.id);
    expect(afterLayout).toEqual({ ...FULL, colors: { ...FULL.colors, background: "#000000", tableAlt: "#ff880080" } });

    // The display editor opened next starts from the store, which now holds the saved colours.
    let display = editorState(games().games.find((g) => g.id === game.id));
    display = setPath(display, "data.displays[0].rows", "3");
    expect(await saveEditor("display", display)).toEqual({ ok: true });
    expect(await stored(game.id)).toEqual({ ...afterLayout, displays: [{ title: "Hall", rows: "3" }] });
  });

  it("refuses what the checks refuse, saving nothing, with texts by field", async () => {
    const game = await storedGame({ units: ["laps"] });
    const record = recordPage();
    const layout = await saveEditor("layout", editorState(games().games[0]));
    expect(layout).toEqual({ ok: false, errors: { data: "Required" }, issues: [{ path: "data.colors", message: "Required" }] });
    const display = await saveEditor("display", setPath(editorState(games().games[0]), "data.displays[0].rows", ""));
    expect(display).toMatchObject({
      ok: false,
      issues: [{ path: "data.displays[0].title", message: "Required" }, { path: "data.displays[0].rows", message: "Rows must be a whole number from 1 to 100." }],
    });
    expect(record.logs("error", "Validation errors:")).toHaveLength(2);
    expect(record.sent()).toEqual([]);
    expect(await stored(game.id)).toEqual({ units: ["laps"] });
  });

  it("reports a store failure as the store's text and stays where it was", async () => {
    await storedGame({});
    const form = setPath(editorState(games().games[0]), "data.colors.background", "#000000");
    await page.host().sql("drop table games");
    const record = recordPage();
    useExperienceStore.getState().setExpView("home");
    expect(await saveEditor("layout", form)).toEqual({ ok: false, errors: { name: "Failed to process game" }, issues: [] });
    expect(games().error).toBe("Failed to process game");
    expect(record.logs("error", "Setting error:")).toEqual([["Setting error:", "Failed to process game"]]);
    expect(useExperienceStore.getState().experience.view).toBe("home");
  });
});

describe("contrast and leaving unsaved changes", async () => {
  const { boardContrasts, contrastRatio, contrastWarning } = await import("./contrast");
  const { mayLeaveEditor, setUnsaved } = await import("../../data/unsaved");
  it.each([
    ["#000000", "#ffffff", 21],
    ["#ffffff", "#ffffff", 1],
    ["#777777", "#ffffff", 4.48],
    ["#ffffff80", "#000000", 21],
  ])("the contrast of %s on %s is %d:1", (text, background, ratio) => {
    expect(contrastRatio(text, background)).toBeCloseTo(ratio, 2);
  });

  it("warns below 3:1 and only then", () => {
    expect(contrastWarning({ text: "#ffffff", background: "#000000" })).toBeUndefined();
    expect(contrastWarning({ text: "#949494", background: "#ffffff" })).toBeUndefined(); // 3.03:1
    expect(contrastWarning({ text: "#999999", background: "#ffffff" })).toBe(
      "Below 3:1, hard to read from across a room: Title on header 2.84:1, Names on rows 2.84:1, Names on alternate rows 2.84:1, " +
        "Scores on rows 2.84:1, Scores on alternate rows 2.84:1.",
    );
  });

  // Each text against what it is drawn on, as the board draws it (unset colours fall through,
  // colours with opacity are laid over what is beneath).
  it.each<[string, GameData["colors"], (number | undefined)[]]>([
    ["white on black everywhere", { background: "#000000", text: "#ffffff" }, [21, 21, 21, 21, 21]],
    ["names and a title near black on black: both warned, scores fine", { background: "#000000", text: "#ffffff", secondary: "#050505", primary: "#0a0a0a" },
      [1.06, 1.03, 1.03, 21, 21]],
    ["a header as light as the title", { background: "#000000", text: "#ffffff", tableHeader: "#eeeeee" }, [1.16, 21, 21, 21, 21]],
    ["alternate rows as light as the text", { background: "#000000", text: "#ffffff", tableAlt: "#f0f0f0", tableRow: "#202020" },
      [21, 16.29, 1.14, 16.29, 1.14]],
    ["white rows at 80 % over black read as light grey", { background: "#000000", text: "#ffffff", tableAlt: "#ffffffcc" },
      [21, 21, 1.61, 21, 1.61]],
    ["no colours: the board's own white on black", undefined, [21, 21, 21, 21, 21]],
    ["a colour the board does not draw counts as unset", { background: "url(x)", text: "#000000" }, [1, 1, 1, 1, 1]],
  ])("%s", (_, colors, ratios) => {
    const checks = boardContrasts(colors);
    expect(checks.map((c) => c.label)).toEqual(["Title on header", "Names on rows", "Names on alternate rows", "Scores on rows", "Scores on alternate rows"]);
    checks.forEach((check, i) => expect(check.ratio).toBeCloseTo(ratios[i]!, 1));
  });

  it("asks before unsaved changes are left, keeps them on no and has the editor drop them on yes", () => {
    const asked: string[] = [];
    let discarded = 0;
    setUnsaved(false, () => discarded++);
    expect(mayLeaveEditor((q) => (asked.push(q), false))).toBe(true);
    expect(asked).toEqual([]);
    setUnsaved(true, () => discarded++);
    expect(mayLeaveEditor((q) => (asked.push(q), false))).toBe(false);
    expect(discarded).toBe(0);
    expect(mayLeaveEditor((q) => (asked.push(q), true))).toBe(true);
    expect(asked).toEqual(["Discard changes?", "Discard changes?"]);
    expect(discarded).toBe(1);
    expect(mayLeaveEditor(() => false)).toBe(true);
    expect(discarded).toBe(1);
  });
});

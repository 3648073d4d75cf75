// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { useExperienceStore } from "../../data/experience";
import { useGameStore } from "../../data/games";
import { usePlayerStore } from "../../data/players";
import type { GameData } from "../../data/schema";
import { useScoreStore } from "../../data/scores";
import { usePage } from "../../test/page";
import { render, settle } from "../../test/render";
import { GameDisplayConfigEditor } from "./GameDisplayConfigEditor";
import { GameLayoutEditor } from "./GameLayoutEditor";

beforeAll(() => {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
});

let view: ReturnType<typeof render> | undefined;
afterEach(() => {
  view?.unmount();
  view = undefined;
  vi.restoreAllMocks();
});

const field = (name: string) => view!.container.querySelector<HTMLInputElement>(`input[name="${name}"]`)!;
const preview = () => view!.container.querySelector<HTMLElement>('[data-testid="editor-preview"] [data-testid="high-score-table"]')!;
const styles = () => [...view!.container.querySelectorAll("[style]")].map((e) => e.getAttribute("style")).join("\n");
const fieldError = (name: string) => document.getElementById(`${field(name).id}-error`)?.textContent;

function type(input: HTMLInputElement, value: string) {
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

describe("game editors", () => {
  usePage();

  async function openGame(data: GameData, editor: "config" | "layout") {
    const games = useGameStore.getState();
    const created = await games.createGame({ name: "Ève Lâm Pinball", description: "" });
    await games.editGame({ ...created, data });
    await games.fetchGames();
    const game = useGameStore.getState().games[0]!;
    useExperienceStore.getState().setExpSelected({ game });
    view = render(editor === "config" ? <GameDisplayConfigEditor /> : <GameLayoutEditor />);
    await settle();
    return game;
  }

  it("loads, shows and saves a row count stored as a number", async () => {
    const game = await openGame({ category: "table", units: ["score"], displays: [{ title: "Ḗ Top", rows: 10 }] }, "config");
    expect(field("data.displays[0].rows").value).toBe("10");
    type(field("data.displays[0].title"), "Ấ Top");
    await act(async () => view!.container.querySelector<HTMLButtonElement>("button:not([role])")!.click());
    await vi.waitFor(() => expect(view!.container.textContent).toContain("Saved"));
    expect(fieldError("data.displays[0].rows")).toBeFalsy();
    await useGameStore.getState().fetchGames();
    expect(useGameStore.getState().games.find((g) => g.id === game.id)!.data!.displays).toEqual([{ title: "Ấ Top", rows: 10 }]);
  });

  it("the Config preview follows the form, the rank choice included", async () => {
    const game = await openGame({ displays: [{ title: "Top", rows: "5" }] }, "config");
    const eve = (await usePlayerStore.getState().createPlayer({ name: "Ève Lâm" }))!;
    await useScoreStore.getState().createScore({ player: eve.snowflake, game: game.snowflake, units: "score", amount: "500" });
    await useScoreStore.getState().createScore({ player: eve.snowflake, game: game.snowflake, units: "score", amount: "100" });
    await useScoreStore.getState().fetchBoard(game.snowflake, "latest", 5);
    await vi.waitFor(() => expect(preview().textContent).toContain("Ève Lâm100"));

    type(field("data.displays[0].title"), "Ǻ Night");
    type(field("data.displays[0].rows"), "3");
    await settle();
    expect(preview().querySelector('[data-row="title"]')!.textContent).toBe("Ǻ Night");
    await vi.waitFor(() => expect(preview().querySelectorAll('[data-row="entry"], [data-row="empty"]')).toHaveLength(3));

    await act(async () => view!.container.querySelector<HTMLInputElement>('input[name="rank"][value="best"]')!.click());
    await vi.waitFor(() => expect(preview().textContent).toContain("Ève Lâm500"));
  });

  it("the editors' preview keeps a long name on one line, cut with an ellipsis, the full name its tooltip", async () => {
    const long = "Maximilian Alexander von Hohenberg-Schillingsfürst";
    const game = await openGame({ displays: [{ title: "Ḗ Top", rows: "3" }] }, "config");
    const max = (await usePlayerStore.getState().createPlayer({ name: long }))!;
    await useScoreStore.getState().createScore({ player: max.snowflake, game: game.snowflake, units: "score", amount: "50" });
    await useScoreStore.getState().fetchBoard(game.snowflake, "latest", 3);
    await vi.waitFor(() => expect(preview().querySelector(`[title="${long}"]`)).not.toBeNull());
    expect(preview().querySelector(`[title="${long}"]`)!.className).toMatch(/whitespace-nowrap/);
    expect(preview().querySelector(`[title="${long}"]`)!.className).toMatch(/text-ellipsis/);
  });

  it("the Layout preview and swatches draw no colour a save would refuse", async () => {
    await openGame({ colors: { background: "#102030", text: "#ffffff" } }, "layout");
    expect(preview().style.background).toBe("rgb(16, 32, 48)");
    type(field("data.colors.background"), "url(https://example.com/x.png)");
    type(field("data.colors.tableRow"), "#ff000");
    await settle();
    // Neither the board nor any swatch holds the typed text; the board keeps its own black.
    expect(styles()).not.toContain("url(");
    expect(styles()).not.toContain("#ff000");
    expect(preview().style.background).toBe("black");
    expect(fieldError("data.colors.background")).toMatch(/^Not a colour/);
    type(field("data.colors.background"), "#203040");
    await settle();
    expect(preview().style.background).toBe("rgb(32, 48, 64)");
    expect(fieldError("data.colors.background")).toBeFalsy();
  });

  it("a stored value that is no colour is marked under its field and not drawn", async () => {
    await openGame({ colors: { background: "#000000", tableAlt: "expression(alert(1))" } as GameData["colors"] }, "layout");
    expect(field("data.colors.tableAlt").value).toBe("");
    expect(fieldError("data.colors.tableAlt")).toBe('The stored value "expression(alert(1))" is not a colour; it is drawn as unset.');
    expect(styles()).not.toContain("expression(");
  });

  it("shows every text's contrast against what it is drawn on and warns below 3:1", async () => {
    await openGame({ colors: { background: "#000000", text: "#ffffff" } }, "layout");
    const lines = () => [...view!.container.querySelectorAll('[data-testid="contrast"] li')].map((li) => li.textContent);
    expect(lines()).toEqual([
      "Title on header21.00:1", "Names on rows21.00:1", "Names on alternate rows21.00:1", "Scores on rows21.00:1", "Scores on alternate rows21.00:1",
    ]);
    expect(view!.container.querySelector('[role="status"]')).toBeNull();
    type(field("data.colors.secondary"), "#050505");
    type(field("data.colors.primary"), "#0a0a0a");
    await settle();
    expect(lines()).toEqual([
      "Title on header1.06:1 — below 3:1", "Names on rows1.03:1 — below 3:1", "Names on alternate rows1.03:1 — below 3:1",
      "Scores on rows21.00:1", "Scores on alternate rows21.00:1",
    ]);
    expect(view!.container.querySelector('[role="status"]')!.textContent).toBe(
      "Below 3:1, hard to read from across a room: Title on header 1.06:1, Names on rows 1.03:1, Names on alternate rows 1.03:1.",
    );
  });
});

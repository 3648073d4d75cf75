// @vitest-environment jsdom
import { act } from "react";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { useGameStore } from "../../data/games";
import { stepLabel, useScoreHistory } from "../../data/history";
import { usePlayerStore } from "../../data/players";
import { useRosterStore } from "../../data/rosters";
import { useScoreStore } from "../../data/scores";
import { usePage } from "../../test/page";
import { render, settle } from "../../test/render";
import GameScores from "./GameScores";

// jsdom lays nothing out: give the score list room for its rows.
beforeAll(() => {
  for (const name of ["clientHeight", "offsetHeight"]) {
    Object.defineProperty(HTMLElement.prototype, name, { configurable: true, get: () => 600 });
  }
});
afterAll(() => {
  delete (HTMLElement.prototype as { clientHeight?: number }).clientHeight;
  delete (HTMLElement.prototype as { offsetHeight?: number }).offsetHeight;
});

function typeInto(input: HTMLInputElement, text: string) {
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}
const press = (input: HTMLElement, key: string) =>
  act(() => {
    input.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
  });

describe("a game's score list", () => {
  usePage();
  let view: ReturnType<typeof render> | undefined;
  afterEach(() => {
    view?.unmount();
    view = undefined;
  });

  it("filters and corrects with the player picker, and says a banned player is banned", async () => {
    const players = usePlayerStore.getState();
    const eve = (await players.createPlayer({ name: "Ève Lâm" }))!;
    const steven = (await players.createPlayer({ name: "Steven Reyes" }))!;
    const renee = (await players.createPlayer({ name: "Renée Roux" }))!;
    const long = (await players.createPlayer({ name: "Maximilian Alexander von Hohenberg-Schillingsfürst" }))!;
    const roster = await useRosterStore.getState().createRoster({ name: "Night", description: "", allow: [], deny: [renee.snowflake], opt_in: [], opt_out: [] });
    await useRosterStore.getState().fetchRosters();
    const created = await useGameStore.getState().createGame({ name: "Pinball", description: "" });
    const game = { ...created, roster: roster.snowflake };
    await useGameStore.getState().editGame(game);
    await useGameStore.getState().fetchGames();
    const add = (player: string, amount: number) => useScoreStore.getState().createScore({ game: game.snowflake, player, units: "points", amount });
    await add(long.snowflake, 7);
    await add(eve.snowflake, 89_000_000);
    await add(steven.snowflake, 5);

    view = render(<GameScores game={game} />);
    const { container } = view;
    const rows = () => [...container.querySelectorAll('[role="listitem"] [data-cell="player"]')].map((cell) => cell.textContent);
    const status = () => container.querySelector('[role="status"]')!.textContent;
    const found = (selector: string) =>
      vi.waitFor(() => {
        const element = container.querySelector<HTMLInputElement>(selector);
        if (!element) throw new Error(`no ${selector}`);
        return element;
      }, 10000);
    await vi.waitFor(() => expect(rows()).toEqual(["Steven Reyes", "Ève Lâm", "Maximilian Alexander von Hohenberg-Schillingsfürst"]), 10000);
    expect(container.querySelector("select")).toBeNull();

    // The filter: "eve" starts Ève's name and sits inside Steven's; Enter takes Ève.
    const filter = await found('[role="combobox"]');
    typeInto(filter, "eve");
    press(filter, "Enter");
    await vi.waitFor(() => expect(rows()).toEqual(["Ève Lâm"]));
    expect(filter.value).toBe("Ève Lâm");

    // Correct her score: the step is named by what it did.
    act(() => container.querySelector<HTMLButtonElement>('[aria-label="Change 89000000 for Ève Lâm"]')!.click());
    typeInto(container.querySelector<HTMLInputElement>('input[aria-label="Amount"]')!, "1234");
    await act(async () => container.querySelector<HTMLFormElement>('[role="listitem"] form')!.requestSubmit());
    await vi.waitFor(() => expect(status()).toBe("Changed to 1234 for Ève Lâm."));
    expect(useScoreHistory.getState().steps.map(stepLabel)).toEqual(["change 89,000,000 → 1,234 for Ève Lâm"]);

    // Every player again; taking up another score ends the message about the last one.
    act(() => [...container.querySelectorAll<HTMLButtonElement>("button")].find((b) => b.textContent === "All players")!.click());
    await vi.waitFor(() => expect(rows()).toHaveLength(3));
    expect(filter.value).toBe("");
    act(() => container.querySelector<HTMLButtonElement>('[aria-label="Change 5 for Steven Reyes"]')!.click());
    expect(status()).toBe("");

    // Renée is found, and said to be banned: nothing changes.
    const player = await found('[role="listitem"] [role="combobox"]');
    expect(player.value).toBe("Steven Reyes");
    typeInto(player, "renee");
    press(player, "Enter");
    await settle();
    expect(container.querySelector('[role="listitem"] [role="alert"]')?.textContent).toBe("Renée Roux is banned from this game");
    expect(useScoreHistory.getState().steps).toHaveLength(1);
  });
});

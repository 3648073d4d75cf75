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
  const page = usePage();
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

  it("fetches only the rows in view of 20 000 scores, with their places, also at the end of the list", async () => {
    const ada = (await usePlayerStore.getState().createPlayer({ name: "Ada Ñúñez" }))!;
    const long = (await usePlayerStore.getState().createPlayer({ name: "Maximilian Alexander von Hohenberg-Schillingsfürst" }))!;
    const game = await useGameStore.getState().createGame({ name: "Flipper Öl", description: "" });
    // Scores 1..20 000, Ada's and the long name's in turn; the oldest, 1, is Ada's and the board's last.
    await page.host().sql(
      `insert into scores (snowflake, player, game, unit, amount) with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000) select '9' || printf('%017d', i), case i % 2 when 1 then ? else ? end, ?, 'points', i from n`,
      [ada.snowflake, long.snowflake, game.snowflake],
    );
    // Every row the bridge hands the page, counted where it arrives.
    let fetched = 0;
    const invoke = window.shell.invoke;
    window.shell.invoke = async (name, args) => {
      const reply = await invoke(name, args);
      if (name === "plugin:sql|select") fetched += (reply as unknown[]).length;
      return reply;
    };
    view = render(<GameScores game={game} />);
    const { container } = view;
    const drawn = () =>
      [...container.querySelectorAll('[role="listitem"]')].map((row) => [row.getAttribute("aria-posinset"), ...["place", "player", "amount"].map((c) => row.querySelector(`[data-cell="${c}"]`)!.textContent)]);
    await vi.waitFor(() => expect(drawn()[0]).toEqual(["1", "#1", "Maximilian Alexander von Hohenberg-Schillingsfürst", "20000"]), 10000);
    expect(drawn()[1]).toEqual(["2", "#2", "Ada Ñúñez", "19999"]);
    expect(container.textContent).toContain("20000 scores");
    expect(fetched).toBeLessThan(300);

    // Scrolled to the end: the oldest rows come in, the rows before them are never fetched.
    const scroller = container.querySelector('[role="list"]')!.parentElement!;
    await act(async () => {
      scroller.scrollTop = 20_000 * 44 - 600;
      scroller.dispatchEvent(new Event("scroll"));
    });
    await vi.waitFor(() => expect(drawn().at(-1)).toEqual(["20000", "—", "Ada Ñúñez", "1"]), 10000);
    expect(fetched).toBeLessThan(600);
  });
});

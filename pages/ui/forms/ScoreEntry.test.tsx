// @vitest-environment jsdom
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useGameStore } from "../../data/games";
import { usePlayerStore } from "../../data/players";
import { useRosterStore } from "../../data/rosters";
import { usePage } from "../../test/page";
import { recordPage } from "../../test/record";
import { render, settle } from "../../test/render";
import { ScoreEntry } from "./ScoreEntry";

let view: ReturnType<typeof render> | undefined;

afterEach(() => {
  view?.unmount();
  view = undefined;
  vi.restoreAllMocks();
});

// Sets an input's text the way typing does, so the component's change handler runs.
function typeInto(input: HTMLInputElement, text: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  act(() => {
    setter.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

describe("score entry panel", () => {
  usePage();

  async function show(data: unknown) {
    const game = await useGameStore.getState().createGame({ name: "Pinball", description: "" });
    await useGameStore.getState().editGame({ ...game, data: data as never });
    recordPage();
    view = render(<ScoreEntry gameData={{ ...game, data: data as never }} />);
    await settle();
    return view.container;
  }

  it("heads with the unit in title case, empties the amount on entering it, and shows the first failing rule", async () => {
    const panel = await show({ units: ["high SCORE"] });
    expect(panel.querySelector("h3")!.textContent).toBe("Update Player High Score");
    const amount = panel.querySelector<HTMLInputElement>('input[name="amount"]')!;
    typeInto(amount, "12");
    expect(amount.value).toBe("12");
    await act(async () => panel.querySelector("form")!.requestSubmit());
    await settle();
    expect(panel.querySelector('[role="alert"]')!.textContent).toBe("Please select a player");
    expect(amount.value).toBe("12");
    act(() => amount.focus());
    expect(amount.value).toBe("");
  });

  it("offers the players the game's roster allows and does not ban, in player order, and everyone without one", async () => {
    const players = usePlayerStore.getState();
    const [ada, bo, cy] = [await players.createPlayer({ name: "Ada" }), await players.createPlayer({ name: "Bob" }), await players.createPlayer({ name: "Cyd" })];
    const roster = await useRosterStore.getState().createRoster({ name: "Few", allow: [cy!.snowflake, ada!.snowflake], deny: [ada!.snowflake] });
    expect(bo).toBeTruthy();
    const panel = await show({});
    // The select's options live in a native select Radix keeps for forms.
    const offered = () => [...panel.querySelectorAll("select option")].map((o) => o.textContent).filter(Boolean);
    expect(offered()).toEqual(["Ada", "Bob", "Cyd"]);
    view!.unmount();
    const game = useGameStore.getState().games[0]!;
    view = render(<ScoreEntry gameData={{ ...game, roster: roster.snowflake }} />);
    await settle();
    expect([...view.container.querySelectorAll("select option")].map((o) => o.textContent).filter(Boolean)).toEqual(["Cyd"]);
  });
});

// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { useExperienceStore } from "../../data/experience";
import { useGameStore } from "../../data/games";
import { usePage } from "../../test/page";
import { render, settle } from "../../test/render";
import { MainView } from "./MainView";

beforeAll(() => {
  // The launch panel measures its preview box; jsdom has no observer for that.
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

const experience = () => useExperienceStore.getState().experience;
const background = () => view!.container.querySelector<HTMLInputElement>('input[name="data.colors.background"]');
const selectedTab = () => view!.container.querySelector('[role="tab"][aria-selected="true"]')?.textContent;
const click = (selector: string) => act(() => view!.container.querySelector<HTMLElement>(selector)!.click());
const railEntry = (label: string) => act(() => view!.container.querySelector<HTMLElement>(`nav [aria-label="${label}"]`)!.parentElement!.click());

function type(field: HTMLInputElement, value: string) {
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  act(() => {
    setValue.call(field, value);
    field.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

describe("leaving a game with unsaved changes", () => {
  usePage();

  async function openLayout() {
    const game = await useGameStore.getState().createGame({ name: "Łukasz Nowak Pinball", description: "" });
    await useGameStore.getState().fetchGames();
    const { setExpSelected, setExpView } = useExperienceStore.getState();
    setExpSelected({ game });
    setExpView("game");
    view = render(<MainView />);
    // The game view's code is imported on first use (transformed then, in this test runner).
    await vi.waitFor(() => expect(view!.container.querySelector('[role="tab"]')).not.toBeNull(), { timeout: 10000 });
    const tabs = Array.from(view.container.querySelectorAll<HTMLElement>('[role="tab"]'));
    act(() => tabs.find((tab) => tab.textContent === "Layout")!.click());
    await settle();
    expect(background()!.value).toBe("#000000");
  }

  it("asks from the rail and the back button; no stays with the change, yes leaves", async () => {
    await openLayout();
    type(background()!, "#102030");
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);

    railEntry("Players");
    click('header [aria-label="Back"]');
    expect(confirm.mock.calls).toEqual([["Discard changes?"], ["Discard changes?"]]);
    expect(experience().view).toBe("game");
    expect(selectedTab()).toBe("Layout");
    expect(background()!.value).toBe("#102030");

    confirm.mockReturnValue(true);
    railEntry("Players");
    expect(confirm).toHaveBeenCalledTimes(3);
    expect(experience()).toMatchObject({ view: "players", selected: {} });
    await settle();
    expect(background()).toBeNull();
  });

  it("leaves without asking when nothing was changed, or the change was typed back", async () => {
    await openLayout();
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    type(background()!, "#102030");
    type(background()!, "#000000");
    railEntry("Data");
    expect(confirm).not.toHaveBeenCalled();
    expect(experience().view).toBe("data");
  });
});

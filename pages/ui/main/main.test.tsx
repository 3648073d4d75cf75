// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useExperienceStore, type Selected } from "../../data/experience";
import type { Game, Player, Roster } from "../../data/records";
import { resetStores } from "../../test/page";
import { render, settle } from "../../test/render";
import { BANNER, Header } from "./Header";
import { NavigationBar } from "./NavigationBar";

const stamp = { id: 7, snowflake: "430000000000000000", created_at: "", updated_at: "" };
const game = { ...stamp, name: "Pinball", description: "", data: {}, roster: null } as Game;
const player = { ...stamp, name: "Amy", data: {} } as Player;
const roster = { ...stamp, name: "Club", description: "", allow: [], deny: [], opt_in: [], opt_out: [] } as Roster;

let view: ReturnType<typeof render> | undefined;
beforeEach(() => resetStores());
afterEach(() => {
  view?.unmount();
  view = undefined;
});

const experience = () => useExperienceStore.getState().experience;
const buttons = () => Array.from(view!.container.querySelectorAll("button")).map((b) => b.getAttribute("aria-label") ?? b.textContent);

describe("header", () => {
  it.each<[string, Selected, string, boolean]>([
    ["nothing selected", {}, BANNER, false],
    ["a game", { game }, "Pinball", true],
    ["a game with an empty name", { game: { ...game, name: "" } }, BANNER, true],
    ["a player", { player }, "Amy", true],
    ["a roster", { roster }, "Club", true],
  ])("%s", (_, selected, title, controls) => {
    useExperienceStore.setState({ experience: { view: "home", modal: "none", selected } });
    view = render(<Header />);
    expect(view.container.querySelector("h1")!.textContent).toBe(title);
    // Options is always there: it holds "Boards on the network…" too.
    expect(buttons()).toEqual(controls ? ["Options", "Back"] : ["Options"]);
  });

  it.each<[Selected, string]>([
    [{ game }, "home"],
    [{ player }, "players"],
    [{ roster }, "rosters"],
  ])("back from %o goes to its list with nothing open", (selected, list) => {
    useExperienceStore.setState({ experience: { view: "player", modal: "editGame", selected } });
    view = render(<Header />);
    act(() => view!.container.querySelector<HTMLButtonElement>('[aria-label="Back"]')!.click());
    expect(experience()).toEqual({ view: list, modal: "none", selected: {} });
    expect(view.container.querySelector("h1")!.textContent).toBe(BANNER);
  });
});

// The menu's code comes after the first screen; until then a button that looks the same stands in.
// Each case takes the header's module afresh, its menu's code not yet loaded.
describe("Options before its menu's code has come", () => {
  const options = () => view!.container.querySelector<HTMLButtonElement>("header button")!;
  const menuItems = () => Array.from(document.querySelectorAll('[role="menu"] [role="menuitem"]'), (item) => item.textContent);
  async function freshHeader(selected: Selected) {
    vi.resetModules();
    const experience = await import("../../data/experience");
    experience.useExperienceStore.setState({ experience: { view: "game", modal: "none", selected } });
    return import("./Header");
  }

  it("a press on the stand-in opens the menu as soon as its code arrives", async () => {
    const fresh = await freshHeader({ game });
    view = render(<fresh.Header />);
    expect(options().dataset.state).toBeUndefined();
    act(() => void options().dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    await act(async () => void (await fresh.preloadOptionsMenu()));
    await settle();
    expect(options().dataset.state).toBe("open");
    expect(menuItems()).toEqual(["Edit", "Delete", "Boards on the network…"]);
  });

  it("the focus stays on Options, closed, when the code comes while the operator is on it", async () => {
    const fresh = await freshHeader({});
    view = render(<fresh.Header />);
    options().focus();
    await act(async () => void (await fresh.preloadOptionsMenu()));
    await settle();
    expect(options().dataset.state).toBe("closed");
    expect(document.activeElement).toBe(options());
    expect(menuItems()).toEqual([]);
  });
});

describe("navigation bar", () => {
  it.each([
    ["home", "Games"],
    ["players", "Players"],
    ["rosters", "Rosters"],
    ["game", undefined],
    ["", undefined],
  ])("view %j highlights %s", (current, label) => {
    view = render(<NavigationBar view={current} />);
    const pressed = Array.from(view.container.querySelectorAll('button[aria-pressed="true"]')).map((b) => b.getAttribute("aria-label"));
    expect(pressed).toEqual(label ? [label] : []);
  });

  it("opens a list, clears the selection and leaves the dialog alone", () => {
    useExperienceStore.setState({ experience: { view: "game", modal: "editGame", selected: { game } } });
    view = render(<NavigationBar view="game" />);
    act(() => view!.container.querySelector<HTMLButtonElement>('[aria-label="Players"]')!.click());
    expect(experience()).toEqual({ view: "players", modal: "editGame", selected: {} });
  });
});

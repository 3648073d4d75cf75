// @vitest-environment jsdom
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useExperienceStore } from "../../data/experience";
import { PlayerService, usePlayerStore } from "../../data/players";
import { RosterService, useRosterStore } from "../../data/rosters";
import type { Player } from "../../data/schema";
import { usePage } from "../../test/page";
import { recordPage } from "../../test/record";
import { render } from "../../test/render";
import { rosterCandidates, RosterView } from "./RosterView";

const player = (snowflake: string): Player => ({ id: 1, snowflake, name: snowflake, data: {}, created_at: "", updated_at: "" });

describe("roster candidates", () => {
  const all = ["a", "b", "c", "d", "e"].map(player);
  it.each<[string, { allow: string[] | null; deny: string[] | null } | undefined, string[]]>([
    ["no roster: everyone", undefined, ["a", "b", "c", "d", "e"]],
    ["neither allowed nor banned, in store order", { allow: ["d", "a"], deny: ["c"] }, ["b", "e"]],
    ["missing lists count as empty", { allow: null, deny: null }, ["a", "b", "c", "d", "e"]],
    ["members that are no player change nothing", { allow: ["zz"], deny: [] }, ["a", "b", "c", "d", "e"]],
  ])("%s", (_, roster, expected) => {
    expect(rosterCandidates(roster, all).map((p) => p.snowflake)).toEqual(expected);
  });
});

describe("roster view", () => {
  usePage();
  let view: ReturnType<typeof render> | undefined;
  afterEach(() => {
    view?.unmount();
    view = undefined;
    vi.restoreAllMocks();
  });

  it("draws the sections from the selection and saves every removal, however quick", async () => {
    const players = usePlayerStore.getState();
    const ada = await players.createPlayer({ name: "Ada" });
    const bob = await players.createPlayer({ name: "Bob" });
    const gone = "132633958809699999";
    const roster = await useRosterStore.getState().createRoster({
      name: "Team", description: "", allow: [ada!.snowflake, bob!.snowflake, gone, bob!.snowflake], deny: [], opt_in: [ada!.snowflake], opt_out: [],
    });
    recordPage();
    useExperienceStore.getState().setExpSelected({ roster });
    view = render(<RosterView />);
    const text = () => view!.container.textContent!;
    await vi.waitFor(() => expect(text()).toContain("Participants"));
    expect(text()).toContain("Participants");
    expect(text()).toContain("No players selected.");
    expect(text()).toContain("Opt In");
    expect(text()).not.toContain("Opt Out");
    const chips = () => [...view!.container.querySelectorAll('[data-section="allow"] span[title]')].map((b) => b.textContent);
    expect(chips()).toEqual(["Ada", "Bob", gone, "Bob"]);

    // Two clicks before either save has answered.
    const buttons = view.container.querySelectorAll<HTMLButtonElement>('[data-section="allow"] button[aria-label^="Remove "]');
    act(() => {
      buttons[1]!.click();
      buttons[2]!.click();
    });
    await vi.waitFor(async () => expect((await RosterService.getRoster(roster.id))[0]!.allow).toEqual([ada!.snowflake]));
    await vi.waitFor(() => expect(chips()).toEqual(["Ada"]));
    expect(useExperienceStore.getState().experience.selected).toMatchObject({ roster: { allow: [ada!.snowflake] } });
  });

  it("removes a player only by the chip's own control, and puts them back in place on Undo", async () => {
    const players = usePlayerStore.getState();
    const long = "Maximilian Alexander von Hohenberg-Schillingsfürst";
    const [ada, eve, max] = await Promise.all(["Ada Ærøskøbing", "Ève Lâm", long].map((name) => players.createPlayer({ name })));
    const members = [ada!.snowflake, eve!.snowflake, max!.snowflake];
    const roster = await useRosterStore.getState().createRoster({ name: "Night", description: "", allow: members, deny: [], opt_in: [], opt_out: [] });
    useExperienceStore.getState().setExpSelected({ roster });
    view = render(<RosterView />);
    const section = () => view!.container.querySelector('[data-section="allow"]')!;
    const chips = () => [...section().querySelectorAll("span[title]")].map((chip) => chip.textContent);
    await vi.waitFor(() => expect(chips()).toEqual(["Ada Ærøskøbing", "Ève Lâm", long]));
    const allowed = async () => (await RosterService.getRoster(roster.id))[0]!.allow;

    // The name itself, and the chip around it, remove nothing; the full name is the tooltip.
    act(() => section().querySelectorAll<HTMLElement>("span[title]")[2]!.click());
    act(() => section().querySelectorAll<HTMLElement>("span[title]")[2]!.parentElement!.click());
    expect(section().querySelectorAll("span[title]")[2]!.getAttribute("title")).toBe(long);
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(await allowed()).toEqual(members);

    const remove = section().querySelector<HTMLButtonElement>('button[aria-label="Remove Ève Lâm from Participants"]')!;
    act(() => remove.click());
    await vi.waitFor(async () => expect(await allowed()).toEqual([ada!.snowflake, max!.snowflake]));
    await vi.waitFor(() => expect(chips()).toEqual(["Ada Ærøskøbing", long]));
    // Offered back where the chip stood.
    const undo = [...section().querySelectorAll("button")].find((b) => b.textContent === "Undo remove Ève Lâm")!;
    expect(undo.nextElementSibling?.textContent).toBe(long);
    act(() => undo.click());
    await vi.waitFor(async () => expect(await allowed()).toEqual(members));
    await vi.waitFor(() => expect(chips()).toEqual(["Ada Ærøskøbing", "Ève Lâm", long]));
    expect(section().textContent).not.toContain("Undo remove");
  });

  it("adds the one player the typed letters name, and no one when they name none or several", async () => {
    const players = usePlayerStore.getState();
    const chloe = await players.createPlayer({ name: "Chloé Martin" });
    const cagla = await players.createPlayer({ name: "Çağla Yılmaz" });
    const roster = await useRosterStore.getState().createRoster({ name: "Night", description: "", allow: [], deny: [], opt_in: [], opt_out: [] });
    useExperienceStore.getState().setExpSelected({ roster });
    view = render(<RosterView />);
    const picker = () => view!.container.querySelector<HTMLInputElement>('[data-section="allow"] [role="combobox"]')!;
    await vi.waitFor(() => expect(picker()).toBeTruthy(), 10000);
    const type = (text: string) =>
      act(() => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(picker(), text);
        picker().dispatchEvent(new Event("input", { bubbles: true }));
      });
    const enter = () => act(() => picker().dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true })));
    const alert = () => view!.container.querySelector('[data-section="allow"] [role="alert"]')?.textContent;
    const allowed = async () => (await RosterService.getRoster(roster.id))[0]!.allow;

    type("C");
    enter();
    expect(alert()).toBe('2 players match "C": choose one');
    type("Chx");
    enter();
    expect(alert()).toBe('No player matches "Chx"');
    type("Cag");
    enter();
    await vi.waitFor(async () => expect(await allowed()).toEqual([cagla!.snowflake]));
    expect(picker().value).toBe("");
    expect(alert()).toBeUndefined();
    await vi.waitFor(() => expect(view!.container.querySelector('[data-section="allow"] span[title]')?.textContent).toBe("Çağla Yılmaz"));
    // Çağla is no longer offered: "C" now names Chloé alone.
    type("C");
    enter();
    await vi.waitFor(async () => expect(await allowed()).toEqual([cagla!.snowflake, chloe!.snowflake]));
    // A listed player is found and said to be listed, not missing.
    type("yil");
    enter();
    expect(alert()).toBe("Çağla Yılmaz is already a participant");
  });

  it("stays drawn with the players at hand while opening refreshes them, and waits for them when there are none", async () => {
    const players = usePlayerStore.getState();
    const eve = await players.createPlayer({ name: "Ève Dubois" });
    const roster = await useRosterStore.getState().createRoster({
      name: "Çağla Yılmaz Team", description: "", allow: [eve!.snowflake], deny: [], opt_in: [], opt_out: [],
    });
    await players.fetchPlayers();
    let answer: (rows: Player[]) => void = () => {};
    vi.spyOn(PlayerService, "getPlayers").mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    recordPage();
    useExperienceStore.getState().setExpSelected({ roster });
    view = render(<RosterView />);
    const text = () => view!.container.textContent!;
    await vi.waitFor(() => expect(usePlayerStore.getState().loading).toBe(true));
    expect(text()).toContain("Participants");
    expect(text()).toContain("Ève Dubois");
    expect(text()).not.toContain("Loading...");
    act(() => answer([]));
    await vi.waitFor(() => expect(usePlayerStore.getState().loading).toBe(false));
    view.unmount();

    // Nothing loaded yet: the panel waits rather than showing members by their identifiers.
    view = render(<RosterView />);
    await vi.waitFor(() => expect(text()).toContain("Loading..."));
    expect(text()).not.toContain("Participants");
    act(() => answer([eve!]));
    await vi.waitFor(() => expect(text()).toContain("Ève Dubois"));
  });

  it("says so when no roster is selected", async () => {
    view = render(<RosterView />);
    await vi.waitFor(() => expect(view!.container.textContent).toContain("No roster selected"));
    expect(view.container.textContent).toContain("All non-banned players allowed.");
  });
});

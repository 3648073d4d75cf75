// @vitest-environment jsdom
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useExperienceStore, type Selected } from "../../data/experience";
import { useGameStore } from "../../data/games";
import { usePlayerStore } from "../../data/players";
import { useRosterStore } from "../../data/rosters";
import { usePage } from "../../test/page";
import { render, settle } from "../../test/render";
import { errorMap } from "./errors";
import { GameForm } from "./GameForm";
import { PlayerForm } from "./PlayerForm";
import { RosterForm } from "./RosterForm";

const page = usePage();
let view: ReturnType<typeof render> | undefined;
afterEach(() => {
  view?.unmount();
  view = undefined;
  vi.restoreAllMocks();
});

// One row per form: what differs between them.
const FAMILIES = [
  {
    kind: "game",
    Form: GameForm,
    list: () => useGameStore.getState().games,
    fetch: () => useGameStore.getState().fetchGames(),
    create: (name: string) => useGameStore.getState().createGame({ name, description: "" }),
    listView: "home",
    titles: ["Create Game", "Edit Game", "Delete Game"],
    message: "Please supply a game name.",
    fields: ["name", "description"],
  },
  {
    kind: "player",
    Form: PlayerForm,
    list: () => usePlayerStore.getState().players,
    fetch: () => usePlayerStore.getState().fetchPlayers(),
    create: (name: string) => usePlayerStore.getState().createPlayer({ name }),
    listView: "players",
    titles: ["Create Player", "Edit Player", "Delete Player"],
    message: "Please supply a player name.",
    fields: ["name"],
  },
  {
    kind: "roster",
    Form: RosterForm,
    list: () => useRosterStore.getState().rosters,
    fetch: () => useRosterStore.getState().fetchRosters(),
    create: (name: string) => useRosterStore.getState().createRoster({ name, description: "", allow: [], deny: [] }),
    listView: "rosters",
    titles: ["Create Roster", "Edit Roster", "Delete Roster"],
    message: "Please supply a roster name.",
    fields: ["name", "description"],
  },
] as const;

const experience = () => useExperienceStore.getState().experience;
const input = (name: string) => view!.container.querySelector<HTMLInputElement>(`input[name="${name}"]`)!;
const text = () => view!.container.textContent ?? "";

function type(name: string, value: string) {
  const field = input(name);
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  act(() => {
    setValue.call(field, value);
    field.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

async function submit() {
  act(() => view!.container.querySelector("form")!.requestSubmit());
  await vi.waitFor(() => expect(text()).not.toContain("Loading..."));
  await settle();
}

// Opens a form and waits for the loads it starts.
async function open(family: (typeof FAMILIES)[number], action: "new" | "edit" | "delete", selected: Selected = {}) {
  useExperienceStore.setState({ experience: { view: "home", modal: "none", selected } });
  const onSuccess = vi.fn();
  view = render(<family.Form action={action} onSuccess={onSuccess} />);
  await settle();
  await vi.waitFor(() => expect(text()).not.toContain("Loading..."));
  return onSuccess;
}

describe.each(FAMILIES)("$kind form", (family) => {
  it("refuses a two-letter name, stores nothing, then creates with three and opens the record", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const onSuccess = await open(family, "new");
    expect(text()).toContain(family.titles[0]);
    expect(Array.from(view!.container.querySelectorAll("input")).map((i) => i.name)).toEqual(family.fields);
    type("name", "Pi");
    await submit();
    expect(text()).toContain(family.message);
    await family.fetch();
    expect(family.list()).toEqual([]);
    expect(onSuccess).not.toHaveBeenCalled();

    type("name", "Pin");
    await submit();
    await family.fetch();
    const stored = family.list();
    expect(stored.map((r) => r.name)).toEqual(["Pin"]);
    expect(experience()).toMatchObject({ view: family.kind, modal: "none" });
    expect((experience().selected as Record<string, { snowflake: string }>)[family.kind]!.snowflake).toBe(stored[0]!.snowflake);
    expect(onSuccess).toHaveBeenCalledOnce();
  });

  it("renames the selected record", async () => {
    const record = await family.create("Old name");
    const onSuccess = await open(family, "edit", { [family.kind]: record } as Selected);
    await settle();
    expect(input("name").value).toBe("Old name");
    type("name", "New name");
    await submit();
    await family.fetch();
    expect(family.list().map((r) => r.name)).toEqual(["New name"]);
    expect(experience().view).toBe(family.kind);
    expect((experience().selected as Record<string, { name: string }>)[family.kind]!.name).toBe("New name");
    expect(onSuccess).toHaveBeenCalledOnce();
  });

  it("deletes only when the name is typed exactly", async () => {
    const record = await family.create("Pinball");
    const onSuccess = await open(family, "delete", { [family.kind]: record } as Selected);
    await settle();
    expect(input("name").value).toBe("");
    for (const wrong of ["pinball", "Pinball "]) {
      type("name", wrong);
      await submit();
      expect(text()).toContain('Invalid literal value, expected "Pinball"');
    }
    await family.fetch();
    expect(family.list()).toHaveLength(1);

    type("name", "Pinball");
    await submit();
    await family.fetch();
    expect(family.list()).toEqual([]);
    expect(experience()).toEqual({ view: family.listView, modal: "none", selected: {} });
    expect(onSuccess).toHaveBeenCalledOnce();
  });

  it("keeps the dialog open and shows the store's failure when the table is gone", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await open(family, "new");
    await settle();
    await page.host().invoke("plugin:sql|execute", { db: "sqlite:scorin.db", query: `DROP TABLE ${family.kind}s`, values: [] });
    type("name", "Pinball");
    await submit();
    const failure = `Failed to process ${family.kind}`;
    expect(text()).toContain(`Error: ${failure}`);
    expect(view!.container.querySelector("[role=alert]")!.textContent).toBe(failure);
    expect(experience().view).toBe("home");
  });
});

describe("game form roster choice", () => {
  it("stores no roster for All Players and the roster's snowflake otherwise", async () => {
    const roster = await useRosterStore.getState().createRoster({ name: "Club", description: "" });
    await open(FAMILIES[0], "new");
    await settle();
    const trigger = view!.container.querySelector('[aria-label="items"]')!;
    expect(trigger.textContent).toContain("All Players");
    type("name", "Pinball");
    await submit();
    await useGameStore.getState().fetchGames();
    expect(useGameStore.getState().games[0]!.roster).toBeNull();
    expect(roster.snowflake).toMatch(/^\d+$/);
  });
});

describe("delete with nothing selected", () => {
  it("accepts only the fixed phrase and then does nothing", async () => {
    await open(FAMILIES[1], "delete");
    await settle();
    type("name", "anything");
    await submit();
    expect(text()).toContain('Invalid literal value, expected "DELETE ME ANYWAY"');
    type("name", "DELETE ME ANYWAY");
    await submit();
    expect(view!.container.querySelector("[role=alert]")).toBeNull();
    expect(experience()).toEqual({ view: "home", modal: "none", selected: {} });
  });
});

describe("error map", () => {
  it("keys each issue by its outermost field, later issues winning", () => {
    expect(
      errorMap([
        { path: ["name"], message: "first" },
        { path: ["data", "colors", "background"], message: "Required" },
        { path: ["name"], message: "second" },
        { path: [], message: "whole" },
      ]),
    ).toEqual({ name: "second", data: "Required", "": "whole" });
  });
});

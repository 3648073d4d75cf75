// @vitest-environment jsdom
import { spawn } from "node:child_process";
import { join } from "node:path";
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useGameStore } from "../../data/games";
import { usePlayerStore } from "../../data/players";
import { useRosterStore } from "../../data/rosters";
import { ScoreService } from "../../data/scores";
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

function press(input: HTMLElement, key: string) {
  act(() => {
    input.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
  });
}

describe("score entry panel", () => {
  const page = usePage();

  async function show(data: unknown, roster?: string) {
    const game = await useGameStore.getState().createGame({ name: "Pinball", description: "" });
    await useGameStore.getState().editGame({ ...game, data: data as never });
    // The store as the panel will load it, in its own order.
    await usePlayerStore.getState().fetchPlayers();
    recordPage();
    view = render(<ScoreEntry gameData={{ ...game, data: data as never, roster }} />);
    // The picker's code arrives as its own chunk.
    await vi.waitFor(() => expect(view!.container.querySelector('[role="combobox"]')).toBeTruthy(), 10000);
    await settle();
    const panel = view.container;
    return {
      panel,
      game,
      amount: panel.querySelector<HTMLInputElement>('input[name="amount"]')!,
      picker: panel.querySelector<HTMLInputElement>('[role="combobox"]')!,
      alert: () => panel.querySelector('[role="alert"]')?.textContent ?? "",
      // The list is drawn at the top of the page, outside any scrolling box.
      options: () => [...document.querySelectorAll('[role="listbox"]:not([hidden]) [role="option"]')].map((o) => o.textContent),
    };
  }

  it("heads with the unit in title case, starts in the amount, empties it when entered, and shows the first failing rule", async () => {
    const { panel, amount, picker, alert } = await show({ units: ["high SCORE"] });
    expect(panel.querySelector("h3")!.textContent).toBe("Update Player High Score");
    expect(document.activeElement).toBe(amount);
    typeInto(amount, "7000");
    await act(async () => panel.querySelector("form")!.requestSubmit());
    expect(alert()).toBe("Please select a player");
    // Refused, the amount is kept while the operator stays in it.
    expect(amount.value).toBe("7000");
    act(() => picker.focus());
    act(() => amount.focus());
    // Entered again: empty, so the next amount typed never joins the kept one.
    expect(amount.value).toBe("");
    typeInto(amount, "12500");
    // Leaving the window and coming back is not entering it.
    act(() => {
      window.dispatchEvent(new FocusEvent("blur"));
      amount.dispatchEvent(new FocusEvent("focusin", { bubbles: true }));
    });
    expect(amount.value).toBe("12500");
    act(() => picker.focus());
    act(() => amount.focus());
    expect(amount.value).toBe("");
  });

  it("offers the players the game's roster allows and does not ban, and everyone without one", async () => {
    const players = usePlayerStore.getState();
    const [ada, bo, cy] = [await players.createPlayer({ name: "Ada" }), await players.createPlayer({ name: "Bob" }), await players.createPlayer({ name: "Cyd" })];
    const roster = await useRosterStore.getState().createRoster({ name: "Few", allow: [cy!.snowflake, ada!.snowflake], deny: [ada!.snowflake] });
    expect(bo).toBeTruthy();
    let shown = await show({});
    press(shown.picker, "ArrowDown");
    expect(shown.options()).toEqual(["Ada", "Bob", "Cyd"]);
    expect(shown.picker.getAttribute("aria-expanded")).toBe("true");
    view!.unmount();
    shown = await show({}, roster.snowflake);
    press(shown.picker, "ArrowDown");
    // Ada is allowed but banned.
    expect(shown.options()).toEqual(["Cyd"]);
  });

  it("adds on Enter only for one player, and says why otherwise", async () => {
    const players = usePlayerStore.getState();
    for (const name of ["Anna Østergaard", "Andreas Straße", "Çağla Yılmaz", "Chloé Martin"]) await players.createPlayer({ name });
    const { amount, picker, alert, game, options } = await show({});
    const stored = async () => (await ScoreService.getGameScores(game.snowflake, "latest")).length;

    typeInto(amount, "300");
    typeInto(picker, "Zz");
    press(picker, "Enter");
    expect(alert()).toBe('No player matches "Zz"');
    typeInto(picker, "An");
    // Typing lists the matches but highlights none: Enter still refuses.
    expect(options()).toEqual(["Andreas Straße", "Anna Østergaard"]);
    press(picker, "Enter");
    expect(alert()).toBe('2 players match "An": choose one');
    expect(picker.getAttribute("aria-expanded")).toBe("false");
    expect(await stored()).toBe(0);

    // Moving to a match (the second) and pressing Enter adds for that one.
    press(picker, "ArrowDown");
    press(picker, "ArrowDown");
    expect(picker.getAttribute("aria-activedescendant")).toBeTruthy();
    press(picker, "Enter");
    expect(alert()).toBe("");
    expect(amount.value).toBe("");
    expect(picker.value).toBe("");
    expect(document.activeElement).toBe(amount);
    await vi.waitFor(() => expect(view!.container.querySelector('[data-testid="last-added"]')?.textContent).toBe("Stored 300 for Anna Østergaard"));

    // "Cag" names Çağla alone.
    typeInto(amount, "12,500");
    typeInto(picker, "Cag");
    press(picker, "Enter");
    await vi.waitFor(() => expect(view!.container.querySelector('[data-testid="last-added"]')?.textContent).toBe("Stored 12500 for Çağla Yılmaz"));
    expect(await stored()).toBe(2);
  });

  it("takes the one name the text starts a word of, and names banned and left-out players as such", async () => {
    const players = usePlayerStore.getState();
    const [eve, steven, renee] = [
      await players.createPlayer({ name: "Ève Lâm" }),
      await players.createPlayer({ name: "Steven Reyes" }),
      await players.createPlayer({ name: "Renée Roux" }),
      await players.createPlayer({ name: "Maximilian Alexander von Hohenberg-Schillingsfürst" }),
    ];
    const allowed = [eve, steven, renee].map((p) => p!.snowflake);
    const roster = await useRosterStore.getState().createRoster({ name: "Night", allow: allowed, deny: [renee!.snowflake] });
    await useRosterStore.getState().fetchRosters();
    const { amount, picker, panel, game } = await show({}, roster.snowflake);
    const problem = () => panel.querySelector('[data-testid="pick-problem"]')?.textContent ?? "";
    const listed = () => [...document.querySelectorAll('[role="listbox"]:not([hidden]) li')].map((li) => li.textContent);

    for (const [typed, said] of [
      ["renee", "Renée Roux is banned from this game"],
      ["hohenberg", "Maximilian Alexander von Hohenberg-Schillingsfürst is not on this game's roster"],
    ]) {
      typeInto(amount, "300");
      typeInto(picker, typed!);
      // Listed too, as what they are, and not to be chosen.
      expect(listed()).toEqual([said!.replace(" is ", " — ")]);
      expect(document.querySelectorAll('[role="option"]')).toHaveLength(0);
      press(picker, "Enter");
      expect(problem()).toBe(said);
    }
    expect(await ScoreService.getGameScores(game.snowflake, "latest")).toEqual([]);

    // "eve" starts Ève's name and sits inside Steven's: Enter takes Ève.
    typeInto(amount, "1234");
    typeInto(picker, "eve");
    press(picker, "Enter");
    await vi.waitFor(() => expect(panel.querySelector('[data-testid="last-added"]')?.textContent).toBe("Stored 1234 for Ève Lâm"));
    expect((await ScoreService.getGameScores(game.snowflake, "latest")).map((s) => s.player)).toEqual([eve!.snowflake]);
  });

  it("a click on an option chooses at once: the name fills the field and the next submit adds for them", async () => {
    for (const name of ["Tom Müller", "Tom Bauer"]) await usePlayerStore.getState().createPlayer({ name });
    const { amount, picker, panel } = await show({});
    typeInto(amount, "100");
    typeInto(picker, "tom");
    const option = [...document.querySelectorAll<HTMLElement>('[role="option"]')].find((o) => o.textContent === "Tom Müller")!;
    act(() => option.click());
    await act(async () => panel.querySelector("form")!.requestSubmit());
    await vi.waitFor(() => expect(panel.querySelector('[data-testid="last-added"]')?.textContent).toBe("Stored 100 for Tom Müller"));
  });

  it("says which entry the store refused, and puts it back into an empty form", async () => {
    await usePlayerStore.getState().createPlayer({ name: "Łukasz Nowak" });
    const { amount, picker, alert } = await show({});
    await page.host().sql("drop table scores");
    typeInto(amount, "12 500");
    typeInto(picker, "luk");
    press(picker, "Enter");
    await vi.waitFor(() => expect(alert()).toBe("Failed to create score: 12 500 for Łukasz Nowak was not stored"));
    expect([amount.value, picker.value]).toEqual(["12 500", "Łukasz Nowak"]);
  });

  it("names the cause when another program holds the database, and keeps the entry for a retry", async () => {
    await usePlayerStore.getState().createPlayer({ name: "Zoë Ångström-Kent" });
    const { amount, picker, alert, panel } = await show({});
    // Another program writing: the sqlite3 shell holds the write lock until its input ends.
    const holder = spawn("sqlite3", [join(page.host().home, "config", "scorda", "scorin.db")], { stdio: ["pipe", "pipe", "ignore"] });
    const locked = new Promise<void>((ready) => holder.stdout.once("data", () => ready()));
    holder.stdin.write("begin exclusive;\nselect 'locked';\n");
    await locked;
    try {
      typeInto(amount, "12,500");
      typeInto(picker, "zoe");
      press(picker, "Enter");
      await vi.waitFor(
        () =>
          expect(alert()).toBe(
            "Failed to create score: 12,500 for Zoë Ångström-Kent was not stored — the database is locked by another program; " +
              "close that program (or wait until it is done), then try again",
          ),
        { timeout: 15_000 },
      );
      expect([amount.value, picker.value]).toEqual(["12,500", "Zoë Ångström-Kent"]);
    } finally {
      holder.stdin.end("rollback;\n");
      await new Promise((done) => holder.once("close", done));
    }
    // Once the other program lets go, the kept entry goes in as it stands.
    press(picker, "Enter");
    await vi.waitFor(() => expect(panel.querySelector('[data-testid="last-added"]')?.textContent).toBe("Stored 12500 for Zoë Ångström-Kent"));
  }, 30_000);

  it("keeps keys typed while the previous add is stored, and takes back steps newest first", async () => {
    const ada = await usePlayerStore.getState().createPlayer({ name: "Ada" });
    const { amount, picker, alert, panel, game } = await show({});
    const button = (word: string) => () => [...panel.querySelectorAll("button")].find((b) => b.textContent!.trim().startsWith(word));
    const undoButton = button("Undo");
    const redoButton = button("Redo");
    typeInto(amount, "100");
    typeInto(picker, "Ada");
    // The operator types the next amount before the store has answered.
    press(picker, "Enter");
    typeInto(amount, "2");
    await vi.waitFor(() => expect(undoButton()?.textContent).toContain("Undo add 100 for Ada"));
    expect(amount.value).toBe("2");
    typeInto(picker, "Ad");
    press(picker, "Enter");
    await vi.waitFor(() => expect(undoButton()?.textContent).toContain("Undo add 2 for Ada"));
    expect(redoButton()).toBeUndefined();

    act(() => picker.focus());
    await act(async () => undoButton()!.click());
    await vi.waitFor(() => expect(undoButton()?.textContent).toContain("Undo add 100 for Ada"));
    expect(redoButton()?.textContent).toContain("Redo add 2 for Ada");
    expect(document.activeElement).toBe(amount);
    expect(alert()).toBe("");

    // A double-click is one press: its second click (detail 2) takes nothing more back.
    const click = (target: HTMLElement, detail: number) => target.dispatchEvent(new MouseEvent("click", { bubbles: true, detail }));
    await act(async () => {
      click(redoButton()!, 1);
      click(redoButton()!, 2);
    });
    await vi.waitFor(() => expect(undoButton()?.textContent).toContain("Undo add 2 for Ada"));
    await settle();
    expect(redoButton()).toBeUndefined();
    await act(async () => {
      click(undoButton()!, 1);
      click(undoButton()!, 2);
    });
    await vi.waitFor(() => expect(redoButton()?.textContent).toContain("Redo add 2 for Ada"));
    await settle();
    expect(undoButton()?.textContent).toContain("Undo add 100 for Ada");
    expect((await ScoreService.getGameScores(game.snowflake, "latest")).map((s) => s.amount)).toEqual([100]);

    // Someone else took the score away: the undo fails, says so, and keeps the step.
    await page.host().sql(`delete from scores where player = '${ada!.snowflake}'`);
    await act(async () => undoButton()!.click());
    await vi.waitFor(() => expect(alert()).toBe("Could not undo add 100 for Ada: the score is no longer stored"));
    expect(undoButton()?.textContent).toContain("Undo add 100 for Ada");
  });
});

// @vitest-environment jsdom
import { act } from "react";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { useExperienceStore } from "../../data/experience";
import { usePlayerStore } from "../../data/players";
import { usePage } from "../../test/page";
import { render, settle } from "../../test/render";
import { VirtualList } from "../widgets/VirtualList";
import { PlayersList } from "./PlayersList";

// jsdom lays nothing out: give the list's viewport 600 px and every row the players list's estimate.
const VIEWPORT = 600;
const ROW = 114;
// A row and the gap under it.
const STEP = ROW + 12;

const height = (element: HTMLElement) =>
  element.hasAttribute("data-scroll-viewport") ? VIEWPORT : element.hasAttribute("data-index") ? ROW : 0;
beforeAll(() => {
  for (const name of ["clientHeight", "offsetHeight"]) {
    Object.defineProperty(HTMLElement.prototype, name, {
      configurable: true,
      get(this: HTMLElement) {
        return height(this);
      },
    });
  }
});
afterAll(() => {
  delete (HTMLElement.prototype as { clientHeight?: number }).clientHeight;
  delete (HTMLElement.prototype as { offsetHeight?: number }).offsetHeight;
});

const PLAYERS = 1200;
// Names by number, with an initial that changes every 100 players ("A 0001" … "L 1200").
const seed =
  `with recursive n(i) as (select 1 union all select i + 1 from n where i < ${PLAYERS}) ` +
  "insert into players (snowflake, name, data) select i, char(65 + (i - 1) / 100) || ' ' || substr('0000' || i, -4), '{}' from n";

const rows = (container: HTMLElement) => Array.from(container.querySelectorAll<HTMLLIElement>('[role="list"] > li'));
const names = (container: HTMLElement) => rows(container).map((row) => row.querySelector("h4")!.textContent);
const headings = (container: HTMLElement) => Array.from(container.querySelectorAll("li h3")).map((h) => h.textContent);
const searchBox = (container: HTMLElement) => container.querySelector<HTMLInputElement>('input[type="search"]')!;
const viewport = (container: HTMLElement) => container.querySelector<HTMLElement>("[data-scroll-viewport]")!;

async function type(input: HTMLInputElement, text: string) {
  for (const letter of text) {
    await act(async () => {
      input.value += letter;
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
  }
}

async function key(target: EventTarget, init: KeyboardEventInit) {
  await act(async () => {
    target.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));
  });
}

async function scrollTo(container: HTMLElement, top: number) {
  await act(async () => {
    viewport(container).scrollTop = top;
    viewport(container).dispatchEvent(new Event("scroll"));
  });
  await settle();
}

async function shownList() {
  const view = render(<PlayersList />);
  for (let tries = 0; tries < 200 && !view.container.querySelector('[role="list"]'); tries++) await settle();
  await settle();
  return view;
}

describe("players list of a long season", () => {
  const page = usePage();

  it("draws only the rows near the view, each telling its place in the whole list", async () => {
    await page.host().sql(seed);
    const { container, unmount } = await shownList();
    const drawn = rows(container);
    expect(drawn.length).toBeGreaterThanOrEqual(VIEWPORT / ROW);
    expect(drawn.length).toBeLessThan(20);
    expect(container.querySelector('[role="list"]')!.getAttribute("aria-label")).toBe("Players");
    expect(drawn.map((row) => row.getAttribute("aria-setsize"))).toEqual(drawn.map(() => String(PLAYERS)));
    expect(drawn.map((row) => Number(row.getAttribute("aria-posinset")))).toEqual(drawn.map((_, i) => i + 1));

    // The last player is reachable by scrolling to the end.
    await scrollTo(container, PLAYERS * STEP);
    const end = rows(container);
    expect(Number(end.at(-1)!.getAttribute("aria-posinset"))).toBe(PLAYERS);
    expect(names(container).at(-1)).toBe("L 1200");
    unmount();
  });

  it("keeps rows in list order in the document and the focused card drawn while scrolled away", async () => {
    await page.host().sql(seed);
    const { container, unmount } = await shownList();
    const cards = () => Array.from(container.querySelectorAll<HTMLElement>('[role="list"] [role="button"]'));
    const second = cards()[1]!;
    act(() => second.focus());
    expect(document.activeElement).toBe(second);

    await scrollTo(container, 500 * STEP);
    const positions = rows(container).map((row) => Number(row.getAttribute("aria-posinset")));
    // Document order is list order, so Tab walks the cards in order...
    expect(positions).toEqual([...positions].sort((a, b) => a - b));
    expect(positions).toContain(2);
    expect(positions).toContain(501);
    // ...and the focused card was never taken out from under the keyboard.
    expect(document.activeElement).toBe(second);
    expect(second.isConnected).toBe(true);
    unmount();
  });

  it("filters as the operator types, headings following the names found; Escape clears", async () => {
    await page.host().sql(seed);
    await page.host().sql(
      "insert into players (snowflake, name, data) values ('x1', 'Łukasz Nowak', '{}'), ('x2', 'Ève Dubois', '{}'), " +
        "('x3', 'Tom Müller', '{}'), ('x4', 'ève martin', '{}')",
    );
    const { container, unmount } = await shownList();
    const input = searchBox(container);

    // "/" from anywhere outside a field puts the cursor in the search.
    await key(document.body, { key: "/" });
    expect(document.activeElement).toBe(input);

    await type(input, "LUKA");
    expect(names(container)).toEqual(["Łukasz Nowak"]);
    expect(headings(container)).toEqual(["L"]);

    await act(async () => {
      input.value = "";
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await type(input, "eve");
    // Byte order: "Ève" before "ève"; both fold to "e", so one heading, as search found them.
    expect(names(container)).toEqual(["Ève Dubois", "ève martin"]);
    expect(headings(container)).toEqual(["E"]);
    expect(rows(container).map((row) => row.getAttribute("aria-setsize"))).toEqual(["2", "2"]);

    await type(input, "zz");
    expect(container.textContent).toContain("Nothing matches “evezz”");

    await key(input, { key: "Escape" });
    expect(input.value).toBe("");
    expect(names(container)[0]).toBe("A 0001");
    expect(headings(container)[0]).toBe("A");

    // Ctrl+F finds the search from a card too.
    const card = container.querySelector<HTMLElement>('[role="list"] [role="button"]')!;
    act(() => card.focus());
    await key(card, { key: "f", ctrlKey: true });
    expect(document.activeElement).toBe(input);
    unmount();
  });

  it("takes keys typed while the list is still loading into its search", async () => {
    await page.host().sql(seed);
    const view = render(<PlayersList />);
    for (let tries = 0; tries < 200 && !view.container.querySelector('input[type="search"]'); tries++) await settle();
    // Switched to and still loading: the search is there already, and Ctrl+F and the name reach it.
    expect(usePlayerStore.getState().loading).toBe(true);
    expect(view.container.textContent).toContain("Loading...");
    const box = searchBox(view.container);
    await key(document.body, { key: "f", ctrlKey: true });
    expect(document.activeElement).toBe(box);
    await type(box, "L 1200");
    for (let tries = 0; tries < 200 && rows(view.container).length === 0; tries++) await settle();
    // The same box, still focused, with every key; the list found what it names.
    expect(searchBox(view.container)).toBe(box);
    expect(document.activeElement).toBe(box);
    expect(box.value).toBe("L 1200");
    expect(names(view.container)).toEqual(["L 1200"]);
    view.unmount();
  });

  it("opens the card clicked in a filtered list", async () => {
    await page.host().sql(seed);
    const { container, unmount } = await shownList();
    await type(searchBox(container), "1199");
    const card = container.querySelector<HTMLElement>('[role="list"] [role="button"]')!;
    act(() => card.click());
    const { experience } = useExperienceStore.getState();
    expect(experience.view).toBe("player");
    expect((experience.selected as { player: { name: string } }).player.name).toBe("L 1199");
    unmount();
  });
});

describe("a list whose first rows have come and the rest not yet", () => {
  it("is as long as the whole list, its rows past those at hand drawn empty and busy", async () => {
    const first = ["Ève Dubois Cup", "Łukasz Nowak Open"];
    const view = render(
      <VirtualList items={first} count={1000} itemKey={(name) => name} renderItem={(name) => <h4>{name}</h4>} estimateSize={ROW} label="Games" />,
    );
    await settle();
    const drawn = rows(view.container);
    expect(drawn.length).toBeGreaterThan(first.length);
    expect(drawn.length).toBeLessThan(20);
    expect(drawn.map((row) => row.getAttribute("aria-setsize"))).toEqual(drawn.map(() => "1000"));
    expect(drawn.map((row) => row.getAttribute("aria-posinset"))).toEqual(drawn.map((_, i) => String(i + 1)));
    expect(drawn.slice(0, 2).map((row) => row.textContent)).toEqual(first);
    expect(drawn.slice(2).every((row) => row.querySelector('[aria-busy="true"]') && row.textContent === "")).toBe(true);

    // The rest comes: the same list, every row with its record.
    const all = Array.from({ length: 1000 }, (_, i) => (i < 2 ? first[i]! : `Game ${String(i).padStart(4, "0")}`));
    view.rerender(<VirtualList items={all} itemKey={(name) => name} renderItem={(name) => <h4>{name}</h4>} estimateSize={ROW} label="Games" />);
    await settle();
    expect(rows(view.container).map((row) => row.textContent)).toEqual(all.slice(0, drawn.length));
    expect(view.container.querySelector('[aria-busy="true"]')).toBeNull();
    view.unmount();
  });
});

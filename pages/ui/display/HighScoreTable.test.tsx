// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useGameStore } from "../../data/games";
import type { Game, GameData } from "../../data/schema";
import { useScoreStore, type BoardRow, type Board } from "../../data/scores";
import { resetStores } from "../../test/page";
import { render } from "../../test/render";
import { HighScoreBoard, HighScoreTable } from "./HighScoreTable";

const sf = (n: number) => `1326339588096${String(n).padStart(5, "0")}`;
const G = sf(90000);
const stamp = { created_at: "", updated_at: "" };
const game = (data: GameData | string | null): Game =>
  ({ id: 1, snowflake: G, name: "Pinball", description: "", data, roster: null, ...stamp }) as Game;
/** The board the query would return for n players scoring 10, 20, …: highest first. */
const scores = (n: number): BoardRow[] =>
  Array.from({ length: n }, (_, k) => n - 1 - k).map((i, k) => ({
    id: i + 1, snowflake: sf(500 + i), player: sf(i), game: G, units: "score", amount: 10 * (i + 1), ...stamp, name: `P${i}`, position: k + 1,
  }));
const loadedBoard = (rows: BoardRow[]): Board => ({ rule: "latest", limit: 10, rows });

let fetches: string[];
let view: ReturnType<typeof render> | undefined;

beforeEach(() => {
  resetStores();
  fetches = [];
  useScoreStore.setState({ fetchBoard: async (g: string, rule: string | null, limit: number) => void fetches.push(`${g} ${rule} ${limit}`) });
});

afterEach(() => {
  view?.unmount();
  view = undefined;
  vi.useRealTimers();
});

function show(data: GameData | string | null, loaded: BoardRow[] | undefined, props = {}) {
  useGameStore.setState({ games: [game(data)] });
  if (loaded) useScoreStore.setState({ boards: { [G]: loadedBoard(loaded) } });
  view = render(<HighScoreTable game={G} {...props} />);
  return view.container.firstElementChild as HTMLElement;
}

const rowsOf = (table: HTMLElement) =>
  [...table.children].map((row) => `${(row as HTMLElement).dataset.row ?? "text"}:${row.textContent}`);

describe("high-score table", () => {
  it.each([
    ["2 entries: title, the entries, then empty rows", 2, ["title:Top", "entry:P120", "entry:P010", "empty:", "empty:", "empty:"]],
    ["8 entries: the 5 highest", 8, ["title:Top", "entry:P780", "entry:P670", "entry:P560", "entry:P450", "entry:P340"]],
    ["no scores: empty rows, then the notice", 0, ["title:Top", "empty:", "empty:", "empty:", "empty:", "empty:", "text:No scores found"]],
  ])("with a row count of 5 stored as text, %s", (_, n, expected) => {
    const table = show({ displays: [{ title: "Top", rows: "5" }] }, scores(n));
    expect(rowsOf(table)).toEqual(expected);
  });

  it("uses 10 rows and the default title without a display, and reads data stored as JSON text", () => {
    expect(rowsOf(show(null, scores(1)))).toEqual(["title:High Scores", "entry:P010", ...Array(9).fill("empty:")]);
    view!.unmount();
    expect(rowsOf(show('{"displays":[{"title":"Hall","rows":"2"}]}', scores(3)))).toEqual(["title:Hall", "entry:P230", "entry:P120"]);
    view!.unmount();
    expect(rowsOf(show("{not json", scores(0))).slice(0, 1)).toEqual(["title:High Scores"]);
  });

  it("paints rows by index: tableAlt from row 0, tableRow on odd rows, empty rows continuing", () => {
    const colors = { background: "rgb(1, 2, 3)", tableAlt: "rgb(0, 0, 255)", tableRow: "rgb(255, 0, 0)" };
    const table = show({ colors, displays: [{ title: "T", rows: "4" }] }, scores(1));
    expect([...table.children].map((row) => (row as HTMLElement).style.background)).toEqual([
      "transparent", "rgb(0, 0, 255)", "rgb(255, 0, 0)", "rgb(0, 0, 255)", "rgb(255, 0, 0)",
    ]);
    expect(table.style.background).toBe("rgb(1, 2, 3)");
  });

  it("shows only its background before the first load, and a notice for an unknown game", () => {
    const table = show({ colors: { background: "rgb(9, 9, 9)" } }, undefined);
    expect(table.children).toHaveLength(0);
    expect(table.textContent).toBe("");
    expect(table.style.background).toBe("rgb(9, 9, 9)");
    act(() => useScoreStore.setState({ boards: { [G]: loadedBoard([]) } }));
    expect(table.textContent).toContain("No scores found");

    view!.unmount();
    useGameStore.setState({ games: [] });
    view = render(<HighScoreTable game={G} />);
    expect(view.container.textContent).toBe("Table not found");
    view.unmount();
    view = render(<HighScoreTable />);
    expect(view.container.textContent).toBe("Table not found");
  });

  // A stored game's rule is read by the board statement (null here); an editor's draft names its own.
  it("redraws when its board changes, and asks again when the game's rule or row count changes", () => {
    vi.useFakeTimers();
    const table = show({ displays: [{ title: "T", rows: "2" }] }, scores(2));
    expect(rowsOf(table)).toEqual(["title:T", "entry:P120", "entry:P010"]);
    act(() => useScoreStore.setState({ boards: { [G]: loadedBoard([{ ...scores(2)[1]!, name: "Ada", amount: 99 }, scores(2)[0]!]) } }));
    expect(rowsOf(table)).toEqual(["title:T", "entry:Ada99", "entry:P120"]);
    expect(fetches).toEqual([`${G} null 2`]);
    act(() => useGameStore.setState({ games: [game({ rank: "best", displays: [{ title: "T", rows: "2" }] })] }));
    act(() => useGameStore.setState({ games: [game({ rank: "best", displays: [{ title: "T", rows: "3" }] })] }));
    act(() => useGameStore.setState({ games: [game({ rank: "best", displays: [{ title: "New", rows: "3" }] })] }));
    expect(fetches).toEqual([`${G} null 2`, `${G} null 2`, `${G} null 3`]);
  });

  it("previews an editor's draft by the draft's rule", () => {
    useGameStore.setState({ games: [game({ displays: [{ title: "Nuit", rows: "4" }] })] });
    view = render(<HighScoreTable game={G} draft={game({ rank: "best", displays: [{ title: "Nuit", rows: "4" }] })} />);
    view.rerender(<HighScoreTable game={G} draft={game({ rank: "latest", displays: [{ title: "Nuit", rows: "4" }] })} />);
    expect(fetches).toEqual([`${G} best 4`, `${G} latest 4`]);
  });

  it("draws at most 1000 rows, however large the row count typed", () => {
    const table = show({ displays: [{ title: "T", rows: "5000000" }] }, scores(2));
    expect(table.children).toHaveLength(1001);
  });

  it("draws text at 2 % of the smaller window side, twice that full screen", () => {
    expect(show(null, []).style.fontSize).toBe("2vmin");
    view!.unmount();
    expect(show(null, [], { isFullScreen: true }).style.fontSize).toBe("4vmin");
  });

  it("is never text to select, and in a display window fills its box rather than the screen", () => {
    for (const props of [{}, { preview: true }, { isFullScreen: true }, { isFullScreen: true, fill: true }]) {
      const table = show({ displays: [{ title: "Ấ Top", rows: "3" }] }, scores(2), props);
      expect([table.style.userSelect, table.style.webkitUserSelect]).toEqual(["none", "none"]);
      view!.unmount();
    }
    const windowed = show(null, scores(1), { isFullScreen: true, fill: true });
    expect(windowed.className).toMatch(/\bh-full w-full\b/);
    expect(windowed.className).not.toMatch(/screen/);
  });

  it("never draws text taller than a row's share of the box with room for stacked accents", () => {
    // A box 220 px high: 10 rows and the title, 20 px each.
    const observers: (() => void)[] = [];
    vi.stubGlobal("ResizeObserver", class {
      constructor(private readonly callback: () => void) {}
      observe() {
        observers.push(this.callback);
      }
      disconnect() {}
    });
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(220);
    vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockReturnValue(900);
    for (const props of [{ isFullScreen: true, fill: true }, { preview: true }, {}]) {
      const table = show({ displays: [{ title: "Ǻ Top", rows: "10" }] }, scores(3), props);
      act(() => observers.splice(0).forEach((callback) => callback()));
      expect(parseFloat(table.style.fontSize)).toBeCloseTo(20 / 2, 3);
      view!.unmount();
    }
    vi.unstubAllGlobals();
  });

  it("draws a network board's colour that is no colour as unset: nothing of it reaches a style", async () => {
    const { boardInputs, parseBoard } = await import("../../board/boardStream");
    const board = parseBoard(
      JSON.stringify({ title: "Ḗ Top", colors: { background: "url(https://example.com/x.png)", text: "#fff", tableAlt: "expression(1)" }, rowCount: 2, rows: [{ place: 1, name: "\uFFFD(\uFFFD Bad", score: 5 }] }),
    );
    const { record, loaded } = boardInputs(board as Exclude<typeof board, null | "missing">);
    view = render(<HighScoreBoard game="" record={record} loaded={loaded} isFullScreen />);
    const table = view.container.firstElementChild as HTMLElement;
    expect(table.style.background).toBe("black");
    expect(rowsOf(table)).toEqual(["title:Ḗ Top", "entry:\uFFFD(\uFFFD Bad5", "empty:"]);
    const styles = [...view.container.querySelectorAll("[style]")].map((e) => e.getAttribute("style")).join("\n");
    expect(styles).not.toMatch(/url\(|expression\(/);
  });

  it("loads at once and on its timer, for the game it was created with, until it is removed", () => {
    vi.useFakeTimers();
    show(null, undefined, { fetchIntervalSeconds: 5 });
    const load = `${G} null 10`;
    expect(fetches).toEqual([load]);
    view!.rerender(<HighScoreTable game={sf(1)} fetchIntervalSeconds={5} />);
    vi.advanceTimersByTime(10_000);
    expect(fetches).toEqual([load, load, load]);
    view!.unmount();
    view = undefined;
    vi.advanceTimersByTime(60_000);
    expect(fetches).toHaveLength(3);
    // Shown again: a new timer, and a load at once.
    view = render(<HighScoreTable game={G} fetchIntervalSeconds={5} />);
    expect(fetches).toHaveLength(4);
  });
});

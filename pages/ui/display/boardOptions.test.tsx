// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useGameStore } from "../../data/games";
import { usePlayerStore } from "../../data/players";
import type { Game, GameData, Player } from "../../data/schema";
import { useScoreStore, type Board, type BoardRow } from "../../data/scores";
import { resetStores } from "../../test/page";
import { render } from "../../test/render";
import { arrivedEntry, boardOptions, fitScale, formatScore, NEWEST_MS, NO_OPTIONS } from "./boardOptions";
import { HighScoreTable } from "./HighScoreTable";

const sf = (n: number) => `1326339588096${String(n).padStart(5, "0")}`;
const G = sf(90000);
const stamp = { created_at: "", updated_at: "" };
const NAMES = ["Ève Dubois", "Maximilian Alexander von Hohenberg-Schillingsfürst", "Łukasz Nowak"];
const players: Player[] = NAMES.map((name, i) => ({ id: i + 1, snowflake: sf(i), name, data: {}, ...stamp }));
const score = (i: number, amount: number): BoardRow =>
  ({ id: i + 1, snowflake: sf(500 + i), player: players[i]!.snowflake, game: G, units: "score", amount, name: NAMES[i]!, position: 0, ...stamp }) as BoardRow;
// Ranked as the store hands boards over: highest first.
const board = (rows: BoardRow[]): Board => ({ rule: "latest", limit: 4, rows: rows.slice().sort((a, b) => b.amount - a.amount) });
const game = (data: GameData): Game => ({ id: 1, snowflake: G, name: "Pinball", description: "", data, roster: null, ...stamp }) as Game;

let view: ReturnType<typeof render> | undefined;
beforeEach(() => {
  resetStores();
  useScoreStore.setState({ fetchBoard: async () => {} });
  usePlayerStore.setState({ players });
});
afterEach(() => {
  view?.unmount();
  view = undefined;
  vi.useRealTimers();
});

function show(options: Record<string, boolean> | undefined, loaded: BoardRow[]) {
  useGameStore.setState({ games: [game({ displays: [{ title: "Top", rows: "4", ...(options ? { board: options } : {}) }] })] });
  useScoreStore.setState({ boards: { [G]: board(loaded) } });
  view = render(<HighScoreTable game={G} />);
  return view.container.firstElementChild as HTMLElement;
}

const entries = (table: HTMLElement) => [...table.querySelectorAll<HTMLElement>('[data-row="entry"]')];

describe("board options", () => {
  it("read as all off unless stored as true", () => {
    expect(boardOptions(undefined)).toEqual(NO_OPTIONS);
    expect(boardOptions({ title: "x", rows: 3 })).toEqual(NO_OPTIONS);
    expect(boardOptions({ board: "ranks" })).toEqual(NO_OPTIONS);
    expect(boardOptions({ board: { ranks: true, grouping: "yes", markNewest: 1 } })).toEqual({ ...NO_OPTIONS, ranks: true });
  });

  it.each([
    [6700000000, false, "en-US", "6700000000"],
    [6700000000, true, "en-US", "6,700,000,000"],
    [6700000000, true, "de-DE", "6.700.000.000"],
    [1234567, true, "fr-FR", "1\u202f234\u202f567"],
    [-1200.5, true, "en-US", "-1,200.5"],
  ])("write %d with grouping %s in %s as %s", (value, grouping, locale, expected) => {
    expect(formatScore(value, grouping, locale)).toBe(expected);
  });

  it.each(["C", ""])("groups in English when the page's language %j is no language tag", (locale) => {
    expect(formatScore(6700000000, true, locale)).toBe("6,700,000,000");
  });

  it.each([
    [300, 200, 1],
    [300, 300, 1],
    [300, 400, 0.75],
    [300, 1000, 0.6], // the floor; the rest is cut with an ellipsis
  ])("fit a name needing %d px into %d px at %d", (available, needed, scale) => {
    expect(fitScale(available, needed)).toBe(scale);
  });

  it("mark only what came in after the board opened", () => {
    const a = [{ player: "Ada", score: 3 }, { player: "Bo", score: 2 }];
    expect(arrivedEntry(undefined, a)).toBeUndefined();
    expect(arrivedEntry(a, a)).toBeUndefined();
    expect(arrivedEntry(a, [{ player: "Bo", score: 5 }, { player: "Ada", score: 3 }])).toBe(0);
  });

  it("off: the board is drawn exactly as without them", () => {
    const plain = show(undefined, [score(0, 6700000000)]).outerHTML;
    view!.unmount();
    expect(show({ ranks: false, grouping: false }, [score(0, 6700000000)]).outerHTML).toBe(plain);
    expect(entries(view!.container.firstElementChild as HTMLElement)[0]!.textContent).toBe("Ève Dubois6700000000");
  });

  it("rank numbers, grouping, right-aligned tabular figures and names on one line with their full text", () => {
    const table = show({ ranks: true, grouping: true, rightAlign: true, fitNames: true }, [score(0, 6700000000), score(1, 1200)]);
    const [first, second] = entries(table) as [HTMLElement, HTMLElement];
    expect([...first.children].map((c) => c.textContent)).toEqual(["1", "Ève Dubois", "6,700,000,000"]);
    expect(second.children[0]!.textContent).toBe("2");
    const scoreCell = first.children[2] as HTMLElement;
    expect(scoreCell.className).toMatch(/justify-end/);
    expect(scoreCell.className).toMatch(/tabular-nums/);
    const name = second.children[1] as HTMLElement;
    expect(name.title).toBe(NAMES[1]);
    expect(name.dataset.fit).toBe("name");
    expect(name.className).toMatch(/whitespace-nowrap/);
    expect(name.className).toMatch(/text-ellipsis/);
    // Room above capitals for stacked accents (Ǻ, Ấ, Ḗ).
    expect(name.className).toMatch(/leading-\[2\]/);
  });

  it("names fitted to their cells: measured once per cell width, and again when the width changes", async () => {
    // Cells 400 px wide; a name needs 10 px a character.
    let measured: string[] = [];
    const width = vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockReturnValue(400);
    const needs = vi.spyOn(HTMLElement.prototype, "scrollWidth", "get").mockImplementation(function (this: HTMLElement) {
      measured.push(this.textContent ?? "");
      return (this.textContent ?? "").length * 10;
    });
    try {
      const table = show({ fitNames: true }, [score(0, 300), score(1, 200), score(2, 100)]);
      const sizes = () => entries(table).map((row) => [row.children[0]!.textContent, (row.children[0] as HTMLElement).style.fontSize]);
      expect(sizes()).toEqual([
        [NAMES[0], ""],
        [NAMES[1], "0.8em"], // 500 px into 400
        [NAMES[2], ""],
      ]);
      expect(measured.sort()).toEqual(["Top", ...NAMES].sort());

      // A score coming in moves the names down a row: each keeps its size without being measured again.
      measured = [];
      await act(async () => useScoreStore.setState({ boards: { [G]: board([score(0, 300), score(1, 200), score(2, 450)]) } }));
      expect(sizes()).toEqual([
        [NAMES[2], ""],
        [NAMES[0], ""],
        [NAMES[1], "0.8em"],
      ]);
      expect(measured).toEqual([]);

      // Full screen: other cells, so every name is measured again.
      width.mockReturnValue(250);
      view!.rerender(<HighScoreTable game={G} isFullScreen />);
      expect(measured.sort()).toEqual(["Top", ...NAMES].sort());
      expect(sizes()).toEqual([
        [NAMES[2], ""],
        [NAMES[0], ""],
        [NAMES[1], "0.6em"], // the floor: the rest is cut with an ellipsis
      ]);
    } finally {
      width.mockRestore();
      needs.mockRestore();
    }
  });

  it("mark the newest score for ten seconds, not those there when the board opened", async () => {
    vi.useFakeTimers();
    const table = show({ markNewest: true }, [score(0, 300), score(1, 200)]);
    expect(entries(table).filter((row) => row.dataset.newest)).toEqual([]);
    await act(async () => useScoreStore.setState({ boards: { [G]: board([score(0, 300), score(1, 200), score(2, 450)]) } }));
    const marked = () => entries(view!.container.firstElementChild as HTMLElement).filter((row) => row.dataset.newest).map((row) => row.textContent);
    expect(marked()).toEqual(["Łukasz Nowak450"]);
    await act(async () => vi.advanceTimersByTime(NEWEST_MS - 100));
    expect(marked()).toEqual(["Łukasz Nowak450"]);
    await act(async () => vi.advanceTimersByTime(200));
    expect(marked()).toEqual([]);
  });
});

import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { compile } from "@tailwindcss/node";
import { Scanner } from "@tailwindcss/oxide";
import { describe, expect, it } from "vitest";
import { boardInputs, followBoard, parseBoard, retryDelay } from "./boardStream";

const here = dirname(fileURLToPath(import.meta.url));
const LONG = "Maximilian Alexander von Hohenberg-Schillingsfürst";
const EVENT = JSON.stringify({
  title: "Top Ève",
  colors: { background: "#102030", text: "white" },
  rowCount: 4,
  options: { ranks: true, grouping: false },
  rows: [
    { place: 1, name: "Ève Dubois", score: 1200 },
    { place: 2, name: LONG, score: 300 },
  ],
});

describe("the board's event", () => {
  it("is read field by field into what the display windows' table draws", () => {
    const board = parseBoard(EVENT);
    expect(board).toEqual({
      title: "Top Ève",
      colors: { background: "#102030", text: "white" },
      rowCount: 4,
      options: { ranks: true, grouping: false },
      rows: [
        { place: 1, name: "Ève Dubois", score: 1200 },
        { place: 2, name: LONG, score: 300 },
      ],
    });
    const { record, loaded } = boardInputs(board as Exclude<typeof board, null | "missing">);
    expect(record.data).toEqual({ colors: { background: "#102030", text: "white" }, displays: [{ title: "Top Ève", rows: 4, board: { ranks: true, grouping: false } }] });
    expect(loaded.rows.map((row) => [row.position, row.name, row.amount])).toEqual([
      [1, "Ève Dubois", 1200],
      [2, LONG, 300],
    ]);
  });

  it("says a missing game, and ignores what is not a board", () => {
    for (const [text, read] of [
      ["null", "missing"],
      ["not json", null],
      ["[]", null],
      [JSON.stringify({ title: 1, rows: [] }), null],
      [JSON.stringify({ title: "T", rows: "x" }), null],
    ] as const)
      expect(parseBoard(text), text).toBe(read);
  });
});

// A stand-in for the browser's EventSource: the test fires its events.
class FakeSource {
  listeners = new Map<string, ((event: unknown) => void)[]>();
  closed = false;
  addEventListener(name: string, listener: (event: unknown) => void) {
    this.listeners.set(name, [...(this.listeners.get(name) ?? []), listener]);
  }
  close() {
    this.closed = true;
  }
  fire(name: string, data?: string) {
    for (const listener of this.listeners.get(name) ?? []) listener({ data });
  }
}

describe("following the board", () => {
  it("opens a new stream after every failure, 503 and 404 included, waiting longer each time, at random", () => {
    Object.assign(globalThis, { window: { location: { pathname: "/b/0123456789abcdef0123456789abcdef" } } });
    const sources: FakeSource[] = [];
    const waits: number[] = [];
    let pending: (() => void) | null = null;
    const states: boolean[] = [];
    const boards: unknown[] = [];
    const stop = followBoard(
      (board) => boards.push(board),
      (connected) => states.push(connected),
      (url) => {
        expect(url).toBe("/b/0123456789abcdef0123456789abcdef/events");
        const source = new FakeSource();
        sources.push(source);
        return source as unknown as EventSource;
      },
      (run, ms) => {
        pending = run;
        waits.push(ms);
      },
    );
    // Refused four times in a row (the browser's own stream would stay closed after the first).
    for (let i = 0; i < 4; i++) {
      sources.at(-1)!.fire("error");
      expect(sources.at(-1)!.closed).toBe(true);
      pending!();
    }
    expect(sources).toHaveLength(5);
    expect(states).toEqual([false, false, false, false]);
    expect(waits[0]).toBeGreaterThanOrEqual(500);
    expect(waits[0]).toBeLessThanOrEqual(1000);
    expect(waits[3]).toBeGreaterThanOrEqual(4000);
    expect(waits[3]).toBeLessThanOrEqual(8000);
    // A board: connected again, and the next failure starts from the shortest wait.
    sources.at(-1)!.fire("board", EVENT);
    expect(states.at(-1)).toBe(true);
    expect(boards).toHaveLength(1);
    sources.at(-1)!.fire("error");
    expect(waits.at(-1)).toBeLessThanOrEqual(1000);
    stop();
    pending!();
    expect(sources).toHaveLength(5);
  });

  it("spreads its waits and never waits more than half a minute", () => {
    expect(retryDelay(0, () => 0)).toBe(500);
    expect(retryDelay(0, () => 1)).toBe(1000);
    expect(retryDelay(3, () => 0.5)).toBe(6000);
    expect(retryDelay(40, () => 1)).toBe(30000);
    const spread = new Set(Array.from({ length: 20 }, () => retryDelay(2)));
    expect(spread.size).toBeGreaterThan(1);
  });
});

describe("the board page's styles", () => {
  it("hold every class the page itself uses", async () => {
    const pages = join(here, "..");
    const compiler = await compile(readFileSync(join(pages, "styles.css"), "utf8"), { base: pages, onDependency: () => {} });
    const css = compiler.build(new Scanner({ sources: compiler.sources }).scan());
    const app = readFileSync(join(here, "BoardApp.tsx"), "utf8");
    const classes = [...app.matchAll(/className="([^"]+)"/g)].flatMap((m) => m[1]!.split(/\s+/));
    expect(classes).toContain("fixed");
    const escape = (name: string) => name.replace(/[^a-zA-Z0-9_-]/g, (c) => `\\${c}`);
    const missing = classes.filter((name) => !css.includes(`.${escape(name)}`));
    expect(missing).toEqual([]);
  });
});

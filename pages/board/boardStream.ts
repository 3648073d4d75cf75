import type { Board, BoardRow } from "../data/scores";
import type { Game, GameColors } from "../data/schema";

/** One row as the board draws it. */
export interface DrawnRow {
  place: number;
  name: string;
  score: number;
}

/** What one "board" event carries: exactly what the board draws. */
export interface DrawnBoard {
  title: string;
  colors: GameColors;
  rowCount: number;
  /** The look of the rows (rank numbers, digit grouping, …). */
  options: Record<string, boolean>;
  rows: DrawnRow[];
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

/**
 * The board of one "board" event, field by field; "missing" when the server says the game is gone,
 * null when the text is not such an event.
 */
export function parseBoard(text: string): DrawnBoard | "missing" | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (value === null) return "missing";
  if (!isObject(value) || typeof value.title !== "string" || !Array.isArray(value.rows)) return null;
  const colors: GameColors = {};
  if (isObject(value.colors))
    for (const [key, color] of Object.entries(value.colors)) if (typeof color === "string") colors[key as keyof GameColors] = color;
  const options: Record<string, boolean> = {};
  if (isObject(value.options)) for (const [key, on] of Object.entries(value.options)) options[key] = on === true;
  const rows = value.rows.filter(isObject).map((row) => ({
    place: Number(row.place),
    name: String(row.name ?? ""),
    score: Number(row.score),
  }));
  const rowCount = typeof value.rowCount === "number" && Number.isInteger(value.rowCount) && value.rowCount >= 0 ? value.rowCount : rows.length;
  return { title: value.title, colors, rowCount, options, rows };
}

/** The board as the display windows' table takes it: a game holding the look, and its ranked rows. */
export function boardInputs(board: DrawnBoard): { record: Game; loaded: Board } {
  const record = {
    id: 0,
    snowflake: "",
    name: board.title,
    description: null,
    data: { colors: board.colors, displays: [{ title: board.title, rows: board.rowCount, board: board.options }] },
    roster: null,
    created_at: null,
    updated_at: null,
  } as Game;
  const rows = board.rows.map((row) => ({ name: row.name, amount: row.score, position: row.place }) as BoardRow);
  return { record, loaded: { rule: "latest", limit: board.rowCount, rows } };
}

/** Waits before the next try: doubling from a second up to half a minute, each drawn at random in its upper half. */
export function retryDelay(failures: number, random: () => number = Math.random): number {
  const ceiling = Math.min(30_000, 1000 * 2 ** Math.min(failures, 5));
  return Math.round(ceiling / 2 + (random() * ceiling) / 2);
}

type Source = Pick<EventSource, "addEventListener" | "close">;

/**
 * Follows the board's event stream at `<page address>/events`. After any failure (a dropped
 * connection, a refusal such as 503 or 404) it waits and opens a new stream, for as long as the page
 * is open: the browser's own retry gives up for good on a refusal. Returns the function that stops it.
 */
export function followBoard(
  onBoard: (board: DrawnBoard | "missing") => void,
  onState: (connected: boolean) => void,
  open: (url: string) => Source = (url) => new EventSource(url),
  later: (run: () => void, ms: number) => unknown = setTimeout,
): () => void {
  const url = `${window.location.pathname.replace(/\/$/, "")}/events`;
  let failures = 0;
  let stopped = false;
  let source: Source | null = null;
  const connect = () => {
    if (stopped) return;
    const current = open(url);
    source = current;
    current.addEventListener("board", (event) => {
      const board = parseBoard((event as MessageEvent<string>).data);
      if (!board) return;
      failures = 0;
      onState(true);
      onBoard(board);
    });
    current.addEventListener("error", () => {
      if (source !== current) return;
      current.close();
      source = null;
      onState(false);
      later(connect, retryDelay(failures++));
    });
  };
  connect();
  return () => {
    stopped = true;
    source?.close();
  };
}

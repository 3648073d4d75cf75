import type { Game } from "../data/schema";
import { boardRow } from "../data/board";
import type { Board } from "../data/scores";
import { LIST_LIMIT } from "../data/records";
import { readRecords } from "../data/stored";

/** What one event of a board's stream carries: the game and its ranked board. */
export interface BoardRows {
  game: Game | undefined;
  board: Board;
}

/**
 * The rows of one "rows" event, read field by field like every stored record (the board's rows
 * are those of the display windows' board statement); null when the text is not such an event.
 */
export function parseBoardRows(text: string): BoardRows | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null) return null;
  const event = value as Record<string, unknown>;
  const games = Array.isArray(event.games) ? readRecords<Game>("games", event.games) : [];
  const rows = Array.isArray(event.board) ? event.board.filter(Array.isArray).map(boardRow) : [];
  return { game: games[0], board: { rule: event.rule === "best" ? "best" : "latest", limit: LIST_LIMIT, rows } };
}

/**
 * Follows the board's event stream at `<page address>/events`; the browser's EventSource
 * reconnects by itself after a drop. Returns the function that stops it.
 */
export function followBoard(onRows: (rows: BoardRows) => void, onState: (connected: boolean) => void): () => void {
  const source = new EventSource(`${window.location.pathname.replace(/\/$/, "")}/events`);
  source.addEventListener("rows", (event) => {
    const rows = parseBoardRows((event as MessageEvent<string>).data);
    if (rows) onRows(rows);
  });
  source.addEventListener("open", () => onState(true));
  source.addEventListener("error", () => onState(false));
  return () => source.close();
}

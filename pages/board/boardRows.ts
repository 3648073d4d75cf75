import type { Game, Player, Roster, Score } from "../data/schema";
import { readRecords } from "../data/stored";

/** What one event of a board's stream carries: the game, its roster, the latest scores and their players' names. */
export interface BoardRows {
  game: string;
  games: Game[];
  rosters: Roster[];
  players: Player[];
  scores: Score[];
}

/** The rows of one "rows" event, read field by field like every stored record; null when the text is not such an event. */
export function parseBoardRows(text: string): Omit<BoardRows, "game"> | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null) return null;
  const lists = value as Record<string, unknown>;
  const list = (name: string) => (Array.isArray(lists[name]) ? (lists[name] as unknown[]) : []);
  return {
    games: readRecords<Game>("games", list("games")),
    rosters: readRecords<Roster>("rosters", list("rosters")),
    players: readRecords<Player>("players", list("players")),
    scores: readRecords<Score>("scores", list("scores")),
  };
}

/**
 * Follows the board's event stream at `<page address>/events`: the browser's EventSource reconnects
 * by itself after a drop. Returns the function that stops it.
 */
export function followBoard(onRows: (rows: Omit<BoardRows, "game">) => void, onState: (connected: boolean) => void): () => void {
  const source = new EventSource(`${window.location.pathname.replace(/\/$/, "")}/events`);
  source.addEventListener("rows", (event) => {
    const rows = parseBoardRows((event as MessageEvent<string>).data);
    if (rows) onRows(rows);
  });
  source.addEventListener("open", () => onState(true));
  source.addEventListener("error", () => onState(false));
  return () => source.close();
}

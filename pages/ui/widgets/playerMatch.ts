// Matching of typed letters against player names, for the player picker.
import { foldText } from "../../data/fold";

/**
 * The form names are compared in: search's folding (lower case, accents removed,
 * "Łukasz" → "lukasz"), with runs of white space made one space.
 */
export function fold(text: string): string {
  return foldText(text).replace(/\s+/g, " ").trim();
}

export interface Named {
  name: string;
}

/** Folded names, made once per list so each key costs one pass over plain strings. */
export interface MatchIndex<T extends Named> {
  items: T[];
  folded: string[];
}

export function matchIndex<T extends Named>(items: T[]): MatchIndex<T> {
  return { items, folded: items.map((item) => fold(item.name)) };
}

/** Where a folded query starts a word of a folded name: at the start or after a space, hyphen or apostrophe. */
function atWordStart(name: string, query: string): boolean {
  for (let at = name.indexOf(query); at >= 0; at = name.indexOf(query, at + 1)) {
    if (at === 0 || " -'’.".includes(name[at - 1]!)) return true;
  }
  return false;
}

/**
 * The items whose name holds the typed text: those where it starts a word first,
 * then those where it appears anywhere, each group in list order. An empty text
 * matches everyone.
 */
export function matchPlayers<T extends Named>(index: MatchIndex<T>, typed: string): T[] {
  const query = fold(typed);
  if (query === "") return index.items;
  const first: T[] = [];
  const later: T[] = [];
  index.folded.forEach((name, i) => {
    if (!name.includes(query)) return;
    (atWordStart(name, query) ? first : later).push(index.items[i]!);
  });
  return first.concat(later);
}

/** Whether the typed text still names that item (a chosen player stays chosen while it does). */
export function stillMatches(item: Named, typed: string): boolean {
  const query = fold(typed);
  return query !== "" && fold(item.name).includes(query);
}

/** What is wrong when the typed text does not name exactly one player; null when it does or is empty. */
export function pickProblem(typed: string, matches: number): string | null {
  const text = typed.trim();
  if (text === "" || matches === 1) return null;
  if (matches === 0) return `No player matches "${text}"`;
  return `${matches} players match "${text}": choose one`;
}

export interface Pickable extends Named {
  snowflake: string;
}

export type PickResult<T> = { player: T; problem: null } | { player: null; problem: string | null };

/**
 * The one player the picker's text names: the chosen one while the text still
 * matches them, else the highlighted option the operator moved to, else the only
 * match. Otherwise no player, and why (null for an empty text).
 */
export function resolvePick<T extends Pickable>(index: MatchIndex<T>, text: string, chosen: string | null, highlighted: T | null): PickResult<T> {
  if (chosen) {
    const player = index.items.find((p) => p.snowflake === chosen);
    if (player && stillMatches(player, text)) return { player, problem: null };
  }
  if (highlighted) return { player: highlighted, problem: null };
  const matches = fold(text) === "" ? [] : matchPlayers(index, text);
  if (matches.length === 1) return { player: matches[0]!, problem: null };
  return { player: null, problem: pickProblem(text, matches.length) };
}

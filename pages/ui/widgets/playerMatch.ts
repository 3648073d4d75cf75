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

/** A player who can be found but not chosen, and why ("banned from this game"). */
export interface Barred<T> {
  player: T;
  reason: string;
}

/**
 * The players a game does not take, and why: banned by its roster, or left out of a roster
 * that names its participants. They are found by name only to say so.
 */
export function barredPlayers<T extends { snowflake: string }>(
  game: { roster?: string | null },
  players: T[],
  offered: T[],
  rosters: { snowflake: string; deny?: unknown }[],
): Barred<T>[] {
  const taken = new Set(offered.map((p) => p.snowflake));
  if (players.every((p) => taken.has(p.snowflake))) return [];
  const roster = game.roster == null ? undefined : rosters.find((r) => r.snowflake === game.roster);
  const banned = new Set(Array.isArray(roster?.deny) ? (roster.deny as string[]) : []);
  return players
    .filter((p) => !taken.has(p.snowflake))
    .map((player) => ({ player, reason: banned.has(player.snowflake) ? "banned from this game" : "not on this game's roster" }));
}

/** Folded names, made once per list so each key costs one pass over plain strings. */
export interface MatchIndex<T extends Named> {
  items: T[];
  folded: string[];
  /** Found by name only to say why they cannot be chosen. */
  barred: Barred<T>[];
  barredFolded: string[];
}

export function matchIndex<T extends Named>(items: T[], barred: Barred<T>[] = []): MatchIndex<T> {
  return { items, folded: items.map((item) => fold(item.name)), barred, barredFolded: barred.map((b) => fold(b.player.name)) };
}

/** Where a folded query starts a word of a folded name: at the start or after a space, hyphen or apostrophe. */
function atWordStart(name: string, query: string): boolean {
  for (let at = name.indexOf(query); at >= 0; at = name.indexOf(query, at + 1)) {
    if (at === 0 || " -'’.".includes(name[at - 1]!)) return true;
  }
  return false;
}

/** Matches split by where the text falls: starting a word of the name, or inside one; each in list order. */
interface Ranked<T> {
  first: T[];
  later: T[];
}

function rank<T>(items: T[], folded: string[], query: string): Ranked<T> {
  const ranked: Ranked<T> = { first: [], later: [] };
  folded.forEach((name, i) => {
    if (name.includes(query)) (atWordStart(name, query) ? ranked.first : ranked.later).push(items[i]!);
  });
  return ranked;
}

/**
 * The items whose name holds the typed text: those where it starts a word first,
 * then those where it appears anywhere, each group in list order. An empty text
 * matches everyone.
 */
export function matchPlayers<T extends Named>(index: MatchIndex<T>, typed: string): T[] {
  const query = fold(typed);
  if (query === "") return index.items;
  const { first, later } = rank(index.items, index.folded, query);
  return first.concat(later);
}

/** The barred players the text names, word starts first; none for an empty text. */
export function matchBarred<T extends Named>(index: MatchIndex<T>, typed: string): Barred<T>[] {
  const query = fold(typed);
  if (query === "" || index.barred.length === 0) return [];
  const { first, later } = rank(index.barred, index.barredFolded, query);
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

/** Why the text names no one who can be chosen, when it names barred players: "Renée Roux is banned from this game". */
function barredProblem<T extends Named>(typed: string, barred: Barred<T>[]): string {
  if (barred.length === 1) return `${barred[0]!.player.name} is ${barred[0]!.reason}`;
  return `${barred.length} players match "${typed.trim()}", none of whom can be chosen here`;
}

export interface Pickable extends Named {
  snowflake: string;
}

export type PickResult<T> = { player: T; problem: null } | { player: null; problem: string | null };

/**
 * The one player the picker's text names: the chosen one while the text still
 * matches them, else the highlighted option the operator moved to, else the only
 * match, where the names the text starts a word of count first ("eve" names Ève Lâm,
 * not Steven) and those holding it inside only when there are none. Otherwise no
 * player, and why (null for an empty text); a text that names only barred players
 * says why they cannot be chosen.
 */
export function resolvePick<T extends Pickable>(index: MatchIndex<T>, text: string, chosen: string | null, highlighted: T | null): PickResult<T> {
  if (chosen) {
    const player = index.items.find((p) => p.snowflake === chosen);
    if (player && stillMatches(player, text)) return { player, problem: null };
  }
  if (highlighted) return { player: highlighted, problem: null };
  const query = fold(text);
  if (query === "") return { player: null, problem: null };
  const offered = rank(index.items, index.folded, query);
  const barred = rank(index.barred, index.barredFolded, query);
  // Word starts first, barred players' included: "bo" names banned Bo, never Ève Dubois
  // who holds it inside her name.
  const starts = offered.first.length + barred.first.length > 0;
  const matches = starts ? offered.first : offered.later;
  const refused = starts ? barred.first : barred.later;
  if (matches.length === 1) return { player: matches[0]!, problem: null };
  if (matches.length === 0 && refused.length > 0) return { player: null, problem: barredProblem(text, refused) };
  return { player: null, problem: pickProblem(text, matches.length) };
}

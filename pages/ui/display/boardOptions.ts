import type { HighScoreEntry } from "../../data/ranking";

/** What makes a board read across a room; all off keeps a board as it always looked. */
export interface BoardOptions {
  ranks: boolean;
  grouping: boolean;
  rightAlign: boolean;
  fitNames: boolean;
  growText: boolean;
  markNewest: boolean;
}

export const BOARD_OPTION_LABELS: { key: keyof BoardOptions; label: string }[] = [
  { key: "ranks", label: "Rank numbers" },
  { key: "grouping", label: "Digit grouping" },
  { key: "rightAlign", label: "Scores right-aligned" },
  { key: "fitNames", label: "Names on one line" },
  { key: "growText", label: "Text fills the rows" },
  { key: "markNewest", label: "Mark the newest score" },
];

export const NO_OPTIONS: BoardOptions = {
  ranks: false,
  grouping: false,
  rightAlign: false,
  fitNames: false,
  growText: false,
  markNewest: false,
};

/** How long the newest score stays marked. */
export const NEWEST_MS = 10_000;

/** How far a long name shrinks before it is cut with an ellipsis, as a share of the row's text size. */
export const NAME_FLOOR = 0.6;

/** A display's stored options (its `board` member); anything but `true` is off. */
export function boardOptions(display: unknown): BoardOptions {
  const board = display && typeof display === "object" ? (display as { board?: unknown }).board : undefined;
  if (!board || typeof board !== "object") return NO_OPTIONS;
  const set = board as Record<string, unknown>;
  const options = { ...NO_OPTIONS };
  for (const { key } of BOARD_OPTION_LABELS) options[key] = set[key] === true;
  return options;
}

const groupers = new Map<string, Intl.NumberFormat>();

/** A score as the board writes it: grouped in the operator's locale when asked, else plain digits. */
export function formatScore(score: number, grouping: boolean, locale = navigator.language): string {
  if (!grouping) return String(score);
  let format = groupers.get(locale);
  if (!format) {
    try {
      format = new Intl.NumberFormat(locale, { maximumFractionDigits: 20 });
    } catch {
      // Under LANG=C the page's language is "C", which is no language tag (and the engine's default
      // then groups nothing): English, the C locale's language.
      format = new Intl.NumberFormat("en", { maximumFractionDigits: 20 });
    }
    groupers.set(locale, format);
  }
  return format.format(score);
}

/** The text size of a name that must fit `available` pixels when it needs `needed`: never below the floor. */
export function fitScale(available: number, needed: number, floor = NAME_FLOOR): number {
  if (needed <= available || needed <= 0) return 1;
  return Math.max(floor, available / needed);
}

const entryKey = (entry: HighScoreEntry) => `${entry.player}\u0000${entry.score}`;

/**
 * The index of the entry that just came in: the first entry of `after` that `before` did not have.
 * None on the first ranking (nothing came in, the board just opened) or when nothing is new.
 */
export function arrivedEntry(before: HighScoreEntry[] | undefined, after: HighScoreEntry[]): number | undefined {
  if (!before) return undefined;
  const known = new Set(before.map(entryKey));
  const index = after.findIndex((entry) => !known.has(entryKey(entry)));
  return index < 0 ? undefined : index;
}

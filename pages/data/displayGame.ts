/** Windows whose label starts so are display windows; the rest of the label names their game. */
export const DISPLAY_LABEL_PREFIX = "display-";
/** The label of a display window opened without a game. */
export const NO_GAME_LABEL = "display-default";

/** The game named by a display window's label, if any. */
export function gameFromLabel(label: string | null | undefined): string | undefined {
  if (!label || !label.startsWith(DISPLAY_LABEL_PREFIX) || label === NO_GAME_LABEL) return undefined;
  const game = label.slice(DISPLAY_LABEL_PREFIX.length);
  return game === "" ? undefined : game;
}

/** The `game` query parameter of a page address; an empty value counts as none. */
export function gameFromQuery(search: string): string | undefined {
  const game = new URLSearchParams(search).get("game");
  return game ? game : undefined;
}

/**
 * The game a display screen shows, decided before its board is made: the address
 * names it first, then the window's own label, then the page's selection.
 */
export function chooseDisplayGame(from: {
  query?: string;
  label?: string | null;
  selected?: string | null;
}): string | undefined {
  return from.query ?? gameFromLabel(from.label) ?? (from.selected || undefined);
}

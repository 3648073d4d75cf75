import type { Game, GameData, Player, Roster } from "./schema";

export type { DisplaySettings, Game, GameColors, GameData, Player, PlayerData, Roster, Score } from "./schema";

/** Stands for a missing snowflake (default records, updates given a record without one). */
export const BAD_ID = "BAD_ID";
/** Stands for a missing id: updates and deletes then match no row. */
export const MISSING_ID = -1;
export const BAD_GAME = "BAD_GAME";
export const BAD_PLAYER = "BAD_PLAYER";
export const BAD_UNITS = "BAD_UNITS";

/**
 * Row limit of the score fetches. The games, players and rosters lists load every row: they
 * are searched and drawn only near the view, so a long season stays whole and quick.
 */
export const LIST_LIMIT = 1000;

export const DEFAULT_GAME_DATA: GameData = {
  colors: {
    background: "#000000",
    text: "#ffffff",
    primary: "#ff0000",
    secondary: "#00ff00",
    tertiary: "#0000ff",
  },
  displays: [{ title: "High Scores", rows: 10 }],
};

// Starting states of the forms; never stored as such.
export const DEFAULT_GAME: Pick<Game, "id" | "snowflake" | "name" | "description" | "data"> = {
  id: MISSING_ID,
  snowflake: BAD_ID,
  name: "",
  description: "",
  data: DEFAULT_GAME_DATA,
};

export const DEFAULT_PLAYER: Pick<Player, "id" | "snowflake" | "name" | "data"> = {
  id: MISSING_ID,
  snowflake: BAD_ID,
  name: "",
  data: {},
};

export const DEFAULT_ROSTER: Pick<
  Roster,
  "id" | "snowflake" | "name" | "description" | "allow" | "deny" | "opt_in" | "opt_out"
> = {
  id: MISSING_ID,
  snowflake: BAD_ID,
  name: "",
  description: "",
  allow: [],
  deny: [],
  opt_in: [],
  opt_out: [],
};

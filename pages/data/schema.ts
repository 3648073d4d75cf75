import { sql } from "drizzle-orm";
import { customType, integer, sqliteTable, text } from "drizzle-orm/sqlite-core";
import type { Damaged } from "./stored";

// The same four tables the "Create tables" migration makes. Field order matters:
// the builder lists columns in this order and maps result rows back by position.

const id = () => integer("id").primaryKey({ autoIncrement: true });
const snowflake = () => text("snowflake").notNull();
const createdAt = () => text("created_at").default(sql`(CURRENT_TIMESTAMP)`);
const updatedAt = () => text("updated_at").default(sql`(CURRENT_TIMESTAMP)`);

// JSON documents are written as compact JSON text but read back as the raw
// stored value: the services parse each record on its own (stored.ts), so a
// value that is not JSON damages its record, not the whole select.
const json = <T>(name: string) =>
  customType<{ data: T; driverData: string }>({
    dataType: () => "text",
    toDriver: (value) => JSON.stringify(value),
  })(name);

/** Colours of a game's high-score display; an empty text means "not set". */
export interface GameColors {
  background?: string;
  text?: string;
  primary?: string;
  secondary?: string;
  tertiary?: string;
  tableHeader?: string;
  tableRow?: string;
  tableAlt?: string;
}

export interface DisplaySettings {
  title: string;
  /** The number 10 in the defaults, decimal text once edited. */
  rows: string | number;
  /** Readability options of the board (rank numbers, digit grouping, ...); absent: all off. */
  board?: Record<string, boolean>;
}

/** JSON document in the `data` column of `games`; readers supply their own fallbacks. */
export interface GameData {
  category?: string;
  units?: string[];
  colors?: GameColors;
  displays?: DisplaySettings[];
  /** Which score of a player counts on the board; absent means "latest". */
  rank?: "best" | "latest";
}

/** JSON document in the `data` column of `players`. */
export interface PlayerData {
  bio?: string;
  [extra: string]: unknown;
}

export const games = sqliteTable("games", {
  id: id(),
  snowflake: snowflake(),
  name: text("name").notNull(),
  description: text("description"),
  data: json<GameData>("data"),
  roster: text("roster"),
  created_at: createdAt(),
  updated_at: updatedAt(),
});

export const players = sqliteTable("players", {
  id: id(),
  snowflake: snowflake(),
  name: text("name").notNull(),
  data: json<PlayerData>("data"),
  created_at: createdAt(),
  updated_at: updatedAt(),
});

export const rosters = sqliteTable("rosters", {
  id: id(),
  snowflake: snowflake(),
  name: text("name").notNull(),
  description: text("description"),
  allow: json<string[]>("allow"),
  deny: json<string[]>("deny"),
  opt_in: json<string[]>("opt_in"),
  opt_out: json<string[]>("opt_out"),
  created_at: createdAt(),
  updated_at: updatedAt(),
});

export const scores = sqliteTable("scores", {
  id: id(),
  snowflake: snowflake(),
  player: text("player").notNull(),
  game: text("game").notNull(),
  // The only field named differently from its column.
  units: text("unit").notNull(),
  // The score entry hands over the typed text; the column's integer affinity
  // stores it as a number, and reads always return a number.
  amount: integer("amount").$type<number | string>().notNull(),
  created_at: createdAt(),
  updated_at: updatedAt(),
});

export const schema = { games, players, rosters, scores };

// Records as the services hand them out: read field by field, with the values
// that could not be used listed in `damaged` (stored.ts).
export type Game = typeof games.$inferSelect & Damaged;
export type Player = typeof players.$inferSelect & Damaged;
export type Roster = typeof rosters.$inferSelect & Damaged;
export type Score = Omit<typeof scores.$inferSelect, "amount"> & { amount: number } & Damaged;

/** The display windows open when the program last ran, by game, to open them again at start. */
export const displayWindows = sqliteTable("display_windows", {
  game: text("game").primaryKey(),
  /** Connector name of the monitor it was on ("HDMI-1"); empty when unknown. */
  monitor: text("monitor").notNull().default(""),
  fullscreen: integer("fullscreen", { mode: "boolean" }).notNull().default(false),
});

/** The operator's settings, one text value per key. */
export const settings = sqliteTable("settings", {
  key: text("key").primaryKey(),
  value: text("value"),
});

import { Database } from "./bridge";
import { readLines, type CsvRecord } from "./csv";
import { DATABASE_URL } from "./gateway";
import { FileRefused, field, nameKey, names, openTable, shapeRefusal, walk, type Watch } from "./importRead";
import { readAmount } from "./validation";

// Import plans: what a file would add, worked out without writing anything, for the preview.


/** How many of a kind, and the first of them for the preview to show. */
export interface Sample<T> {
  count: number;
  first: T[];
}
/** Rows of each list a plan keeps for the preview. */
export const SHOWN = 100;
const sample = <T>(): Sample<T> => ({ count: 0, first: [] });
const note = <T>(into: Sample<T>, item: T) => {
  if (into.count++ < SHOWN) into.first.push(item);
};

export interface NameLine {
  name: string;
  line: number;
}
export interface Refusal {
  line: number;
  reason: string;
}

export interface PlayerImportPlan {
  /** Every name to add, in file order. */
  add: string[];
  /** Already stored (or listed earlier in the same import): `as` is the stored spelling. */
  present: Sample<NameLine & { as: string }>;
  refused: Sample<Refusal>;
}

/** Where the names come from: pasted lines (one name a line, no header) or a CSV file. */
export type NameSource = { lines: string } | { csv: string };

/** The stored players by matching key (the first of each spelling). */
async function storedPlayers(): Promise<Map<string, { name: string; snowflake: string }>> {
  const rows = await Database.get(DATABASE_URL).select<{ snowflake: string; name: string }>(
    "select snowflake, name from players order by id",
  );
  const known = new Map<string, { name: string; snowflake: string }>();
  for (const row of rows) {
    const key = nameKey(row.name);
    if (!known.has(key)) known.set(key, row);
  }
  return known;
}

/** The names to import; what is stored already and what is refused, with line and reason. */
export async function planPlayerImport(source: NameSource, watch?: Watch): Promise<PlayerImportPlan> {
  let records: Iterator<CsvRecord, void>;
  let column = 0;
  let columns: string[] | null = null;
  const text = "lines" in source ? source.lines : source.csv;
  if ("lines" in source) {
    records = readLines(text);
  } else {
    const table = openTable(text);
    column = table.columns.findIndex((name) => name === "name" || name === "player");
    if (column < 0) {
      throw new FileRefused(
        `Line ${table.headerLine}: the header row has no “Name” or “Player” column. ` +
          "To add names without a header, paste them one a line.",
      );
    }
    records = table.rows;
    columns = table.columns;
  }
  const known = new Map<string, string>();
  for (const [key, player] of await storedPlayers()) known.set(key, player.name);
  const plan: PlayerImportPlan = { add: [], present: sample(), refused: sample() };
  const look = names();
  await walk(records, text.length, watch, (record) => {
    const shape = columns && shapeRefusal(record, columns);
    if (shape) return note(plan.refused, { line: record.line, reason: shape });
    const name = field(record, column);
    const { key, refusal } = look(name);
    if (refusal) return note(plan.refused, { line: record.line, reason: `“${name}”: ${refusal}` });
    const as = known.get(key);
    if (as !== undefined) return note(plan.present, { name, line: record.line, as });
    known.set(key, name);
    plan.add.push(name);
  });
  return plan;
}

export interface ScoreLine {
  line: number;
  player: string;
  amount: number;
  /** As stored ("YYYY-MM-DD HH:MM:SS", UTC), or null for the time of the import. */
  time: string | null;
}

export interface ScoreImportPlan {
  /** Every row to write, in file order: the player as an index into `names`. */
  rows: { player: number[]; amount: number[]; time: (string | null)[] };
  /** The names the rows use, each once (the file's first spelling), with the stored player's snowflake or null. */
  names: { name: string; line: number; snowflake: string | null }[];
  /** The first rows as read, for the preview. */
  first: ScoreLine[];
  /** Names no player has yet, which the import may create (first line each appears on). */
  unknown: Sample<NameLine>;
  /** Rows that name no stored player (left out unless their players are created). */
  unknownRows: number;
  bad: Sample<Refusal>;
}

const PLAYER_HEADERS = ["player", "name"];
const AMOUNT_HEADERS = ["amount", "score"];
const TIME_HEADERS = ["time", "date", "created_at", "when"];

/** A time as the database stores it, or null when the text is no date and time. */
export function storedTime(text: string): string | null {
  const plain = /^(\d{4}-\d{2}-\d{2})[ T](\d{2}:\d{2}(?::\d{2})?)$/.exec(text);
  // A time without a zone is taken as the database keeps its times: UTC.
  const when = new Date(plain ? `${plain[1]}T${plain[2]}Z` : text);
  if (!/^\d{4}-\d{2}-\d{2}/.test(text) || Number.isNaN(when.getTime())) return null;
  return when.toISOString().slice(0, 19).replace("T", " ");
}

/** The rows of a scores file to write into a game; bad rows with line and reason. */
export async function planScoreImport(text: string, watch?: Watch): Promise<ScoreImportPlan> {
  const table = openTable(text);
  const find = (names: string[]) => table.columns.findIndex((column) => names.includes(column));
  const playerColumn = find(PLAYER_HEADERS);
  const amountColumn = find(AMOUNT_HEADERS);
  const timeColumn = find(TIME_HEADERS);
  if (playerColumn < 0 || amountColumn < 0) {
    throw new FileRefused(`Line ${table.headerLine}: the header row must name a “Player” and an “Amount” column.`);
  }
  const stored = await storedPlayers();
  const plan: ScoreImportPlan = {
    rows: { player: [], amount: [], time: [] },
    names: [],
    first: [],
    unknown: sample(),
    unknownRows: 0,
    bad: sample(),
  };
  const index = new Map<string, number>();
  const look = names();
  await walk(table.rows, text.length, watch, (record) => {
    const refuse = (reason: string) => note(plan.bad, { line: record.line, reason });
    const shape = shapeRefusal(record, table.columns);
    if (shape) return refuse(shape);
    const name = field(record, playerColumn);
    const amountText = field(record, amountColumn);
    const timeText = timeColumn < 0 ? "" : field(record, timeColumn);
    if (name === "") return refuse("no player name");
    const { key, refusal } = look(name);
    if (refusal) return refuse(`player “${name}”: ${refusal}`);
    const amount = readAmount(amountText);
    if (amount === null) return refuse(`amount “${amountText}” is not a number of at least 1`);
    const time = timeText === "" ? null : storedTime(timeText);
    if (timeText !== "" && time === null) return refuse(`time “${timeText}” is not a date and time`);
    let player = index.get(key);
    if (player === undefined) {
      player = plan.names.length;
      index.set(key, player);
      const snowflake = stored.get(key)?.snowflake ?? null;
      plan.names.push({ name, line: record.line, snowflake });
      if (snowflake === null) note(plan.unknown, { name, line: record.line });
    }
    if (plan.names[player]!.snowflake === null) plan.unknownRows++;
    plan.rows.player.push(player);
    plan.rows.amount.push(amount);
    plan.rows.time.push(time);
    if (plan.first.length < SHOWN) plan.first.push({ line: record.line, player: name, amount, time });
  });
  return plan;
}

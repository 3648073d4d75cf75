import { asc, eq } from "drizzle-orm";
import { Database } from "./bridge";
import { cellText, readCsv, readLines, toCsv, type CsvRecord } from "./csv";
import { gameUnit } from "./games";
import { DATABASE_URL, db, query } from "./gateway";
import { games, players, scores, type Game, type Player } from "./schema";
import { ScoreService } from "./scores";
import { generateSnowflake } from "./snowflake";
import { checkForm, playerSchema, readAmount } from "./validation";

// Exports to CSV and imports from it. An import is planned first (nothing written), shown to the
// operator, and written only on confirmation, in one transaction. Imports run to hundreds of
// thousands of rows: files are read record by record with the page given a turn now and then
// (progress shown, Cancel heard), a plan keeps only what the write needs plus the first rows of
// each list for the preview, and the rows go to the bridge directly, not through the builder,
// whose log would print every value.

/** A name as matched against stored names: letter case and accents ignored. */
export function nameKey(name: string): string {
  return name
    .normalize("NFD")
    .replace(/\p{M}/gu, "")
    .replace(/[łŁøØđĐıßæÆœŒ]/g, (c) => FOLDED[c] ?? c)
    .toLowerCase()
    .trim();
}
// Letters with a stroke or ligatures have no decomposition to strip.
const FOLDED: Record<string, string> = {
  ł: "l", Ł: "L", ø: "o", Ø: "O", đ: "d", Đ: "D", ı: "i", ß: "ss", æ: "ae", Æ: "AE", œ: "oe", Œ: "OE",
};

/** Why a name may not be a player's, or null when it may. */
export function nameRefusal(name: string): string | null {
  if (/[\n\r\u2028\u2029\u0085]/.test(name)) return "a name cannot hold a line break";
  if (/\p{Cc}/u.test(name)) return "a name cannot hold a control character";
  const checked = checkForm(playerSchema, { name });
  return checked.success ? null : checked.issues[0]!.message;
}

/** A name's matching key and refusal, worked out once per spelling: files repeat their names. */
function names(): (name: string) => { key: string; refusal: string | null } {
  const seen = new Map<string, { key: string; refusal: string | null }>();
  return (name) => {
    let known = seen.get(name);
    if (!known) seen.set(name, (known = { key: nameKey(name), refusal: nameRefusal(name) }));
    return known;
  };
}

export interface CsvFile {
  /** The name proposed in the save dialog. */
  name: string;
  text: string;
}

const today = () => new Date().toISOString().slice(0, 10);
const fileStem = (name: string) =>
  name
    .normalize("NFD")
    .replace(/\p{M}/gu, "")
    .replace(/[^A-Za-z0-9]+/g, "-")
    .replace(/^-|-$/g, "")
    .toLowerCase() || "game";

async function gameBySnowflake(game: string): Promise<Game> {
  const found = (await query(db().select().from(games).where(eq(games.snowflake, game)).limit(1)))[0];
  if (!found) throw new Error("No such game");
  return found;
}

/**
 * A game's board as the board query ranks it (rule, roster and bans applied), every ranked player.
 * With `bom` (the default) the file starts with a byte-order mark, for spreadsheets.
 */
export async function exportBoard(game: string, bom = true): Promise<CsvFile> {
  const record = await gameBySnowflake(game);
  // Not cut to the rows a display shows.
  const board = await ScoreService.getBoard(game, null, Number.MAX_SAFE_INTEGER);
  const rows = board.map((row) => [row.position, row.name, row.amount]);
  return { name: `${fileStem(record.name)}-board-${today()}.csv`, text: toCsv(["Rank", "Player", "Amount"], rows, bom) };
}

/** Every score of a game in the order entered. */
export async function exportHistory(game: string, bom = true): Promise<CsvFile> {
  const record = await gameBySnowflake(game);
  const rows = await query(
    db()
      .select({ player: players.name, amount: scores.amount, unit: scores.units, time: scores.created_at })
      .from(scores)
      .leftJoin(players, eq(players.snowflake, scores.player))
      .where(eq(scores.game, game))
      .orderBy(asc(scores.id)),
  );
  return {
    name: `${fileStem(record.name)}-scores-${today()}.csv`,
    text: toCsv(
      ["Player", "Amount", "Unit", "Time"],
      rows.map((row) => [row.player, row.amount, row.unit, row.time]),
      bom,
    ),
  };
}

export async function exportPlayers(bom = true): Promise<CsvFile> {
  const rows = (await query(db().select().from(players).orderBy(asc(players.name)))) as Player[];
  return {
    name: `players-${today()}.csv`,
    text: toCsv(["Name", "Created"], rows.map((player) => [player.name, player.created_at]), bom),
  };
}

// ---- Reading a file ------------------------------------------------------------------------

/** How a long import reports on itself and hears a Cancel. */
export interface Watch {
  /** The share done so far, 0 to 1. */
  progress?(fraction: number): void;
  /** The rows are about to be written: from now on the import can no longer be stopped. */
  writing?(): void;
  signal?: AbortSignal;
}

/** What a cancelled import throws: nothing was written. */
export class ImportCancelled extends Error {
  constructor() {
    super("The import was cancelled: nothing was imported");
  }
}

/** A refusal of the whole file, said before any row is looked at (an empty file, no header…). */
export class FileRefused extends Error {}

// A turn for the page about every 30 ms of work.
const TURN_MS = 30;
const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** Goes through the records, giving the page a turn now and then; stops with ImportCancelled. */
async function walk(
  records: Iterator<CsvRecord, void>,
  size: number,
  watch: Watch | undefined,
  each: (record: CsvRecord) => void,
): Promise<void> {
  let turn = performance.now();
  for (let n = 1; ; n++) {
    const next = records.next();
    if (next.done) break;
    each(next.value);
    if (n % 256 === 0 && performance.now() - turn > TURN_MS) {
      watch?.progress?.(size ? next.value.end / size : 1);
      await nextTurn();
      if (watch?.signal?.aborted) throw new ImportCancelled();
      turn = performance.now();
    }
  }
  watch?.progress?.(1);
  if (watch?.signal?.aborted) throw new ImportCancelled();
}

/** A CSV table: its columns (as matched: trimmed, lower case) and the records after its header. */
interface Table {
  columns: string[];
  headerLine: number;
  rows: Iterator<CsvRecord, void>;
}

function openTable(text: string): Table {
  const records = readCsv(text);
  const header = records.next();
  if (header.done) throw new FileRefused("The file is empty: there is nothing to import.");
  if (header.value.broken) throw new FileRefused(`Line ${header.value.line}: ${header.value.broken}.`);
  const first = records.next();
  if (first.done) throw new FileRefused(`The file has only its header row (“${header.value.fields.join(",")}”): there are no rows to import.`);
  const columns = header.value.fields.map((field) => cellText(field.trim()).toLowerCase());
  function* rows(): Generator<CsvRecord, void> {
    yield first.value as CsvRecord;
    yield* records;
  }
  return { columns, headerLine: header.value.line, rows: rows() };
}

/** Why the record cannot be a row of the table, or null. */
function shapeRefusal(record: CsvRecord, columns: string[]): string | null {
  if (record.broken) return record.broken;
  if (record.fields.length === columns.length) return null;
  const n = record.fields.length;
  return (
    `${n} field${n === 1 ? "" : "s"} where the header has ${columns.length}` +
    (n > columns.length ? " (a comma inside a name or an amount needs the field in quotes)" : "")
  );
}

const field = (record: CsvRecord, column: number) => cellText((record.fields[column] ?? "").trim());

// ---- Plans -------------------------------------------------------------------------------------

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

// ---- Writing -----------------------------------------------------------------------------------

// Rows per statement: each statement takes its rows as one JSON text, so a batch costs the
// bridge one value, and no statement holds every row. Inside a transaction SQLite keeps a journal
// of each multi-row statement's pages (to undo that statement alone): with 500 rows a statement,
// 100 000 scores wrote that journal so often that the import took twice as long as with 5000.
export const BATCH = 5000;

const PLAYER_INSERT =
  "insert into players (snowflake, name, data) select value ->> 0, value ->> 1, '{\"bio\":\"\"}' from json_each(?)";
const SCORE_INSERT =
  "insert into scores (snowflake, player, game, unit, amount, created_at, updated_at) " +
  "select value ->> 0, value ->> 1, ?, ?, value ->> 2, coalesce(value ->> 3, CURRENT_TIMESTAMP), " +
  "coalesce(value ->> 3, CURRENT_TIMESTAMP) from json_each(?)";

/**
 * New snowflakes for a batch of records. More than 4096 in one millisecond would repeat the
 * generator's counter: each is at least one above the one before.
 */
function snowflakes(): () => string {
  let last = 0n;
  return () => {
    const made = generateSnowflake();
    last = made > last ? made : last + 1n;
    return last.toString();
  };
}

interface Statements {
  query: string[];
  values: unknown[];
}

/** Adds the rows, BATCH at a time, as statements taking their rows as one JSON value. */
async function addBatches(
  into: Statements,
  insert: string,
  fixed: unknown[],
  count: number,
  row: (i: number) => unknown[] | null,
  watch: Watch | undefined,
): Promise<void> {
  let turn = performance.now();
  for (let start = 0; start < count; start += BATCH) {
    const batch: unknown[][] = [];
    for (let i = start; i < Math.min(count, start + BATCH); i++) {
      const made = row(i);
      if (made) batch.push(made);
    }
    if (batch.length > 0) {
      into.query.push(insert);
      for (const value of fixed) into.values.push(value);
      into.values.push(JSON.stringify(batch));
    }
    if (performance.now() - turn > TURN_MS) {
      watch?.progress?.(Math.min(1, (start + BATCH) / count));
      await nextTurn();
      if (watch?.signal?.aborted) throw new ImportCancelled();
      turn = performance.now();
    }
  }
}

/**
 * Sends the statements as one command inside one transaction: all of them are kept, or none.
 * The last moment a Cancel is heard is just before.
 */
async function writeAll(statements: Statements, watch: Watch | undefined): Promise<void> {
  watch?.progress?.(1);
  if (watch?.signal?.aborted) throw new ImportCancelled();
  if (statements.query.length === 0) return;
  watch?.writing?.();
  await Database.get(DATABASE_URL).execute(`begin; ${statements.query.join("; ")}; commit`, statements.values);
}

/** Adds the plan's new players in one transaction; returns how many. */
export async function importPlayers(plan: PlayerImportPlan, watch?: Watch): Promise<number> {
  const statements: Statements = { query: [], values: [] };
  const id = snowflakes();
  await addBatches(statements, PLAYER_INSERT, [], plan.add.length, (i) => [id(), plan.add[i]], watch);
  await writeAll(statements, watch);
  return plan.add.length;
}

/**
 * Writes the plan's scores into the game in one transaction, in file order. With `createPlayers`
 * the unknown names become players in the same transaction; without, their rows are left out.
 * Returns how many scores and players were added.
 */
export async function importScores(
  game: string,
  plan: ScoreImportPlan,
  createPlayers: boolean,
  watch?: Watch,
): Promise<{ scores: number; players: number }> {
  const unit = gameUnit(await gameBySnowflake(game));
  const id = snowflakes();
  const player = plan.names.map((entry) => entry.snowflake ?? (createPlayers ? id() : null));
  const created = plan.names.flatMap((entry, i) => (entry.snowflake === null && player[i] ? [[player[i], entry.name]] : []));
  const statements: Statements = { query: [], values: [] };
  await addBatches(statements, PLAYER_INSERT, [], created.length, (i) => created[i]!, undefined);
  const { rows } = plan;
  let written = 0;
  await addBatches(
    statements,
    SCORE_INSERT,
    [game, unit],
    rows.player.length,
    (i) => {
      const who = player[rows.player[i]!];
      if (!who) return null;
      written++;
      return [id(), who, rows.amount[i], rows.time[i]];
    },
    watch,
  );
  await writeAll(statements, watch);
  return { scores: written, players: created.length };
}

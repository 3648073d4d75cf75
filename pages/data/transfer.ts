import { asc, eq, sql, type SQL } from "drizzle-orm";
import { parseCsv, parseLines, toCsv, type CsvRecord } from "./csv";
import { gameUnit } from "./games";
import { db, query } from "./gateway";
import { rankRule } from "./ranking";
import { games, players, scores, type Game, type Player } from "./schema";
import { ScoreService } from "./scores";
import { generateSnowflake } from "./snowflake";
import { checkForm, playerSchema } from "./validation";

// Exports to CSV and imports from it. An import is planned first (nothing written), shown to the
// operator, and written only on confirmation, in one transaction.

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
  const checked = checkForm(playerSchema, { name });
  return checked.success ? null : checked.issues[0]!.message;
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

const allPlayers = () => query(db().select().from(players).orderBy(asc(players.name))) as Promise<Player[]>;

/** A game's board as the board query ranks it (rule, roster and bans applied), every ranked player. */
export async function exportBoard(game: string): Promise<CsvFile> {
  const record = await gameBySnowflake(game);
  // Not cut to the rows a display shows.
  const board = await ScoreService.getBoard(game, rankRule(record), Number.MAX_SAFE_INTEGER);
  const rows = board.map((row) => [row.position, row.name, row.amount]);
  return { name: `${fileStem(record.name)}-board-${today()}.csv`, text: toCsv(["Rank", "Player", "Amount"], rows) };
}

/** Every score of a game in the order entered. */
export async function exportHistory(game: string): Promise<CsvFile> {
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
    ),
  };
}

export async function exportPlayers(): Promise<CsvFile> {
  const rows = await allPlayers();
  return {
    name: `players-${today()}.csv`,
    text: toCsv(["Name", "Created"], rows.map((player) => [player.name, player.created_at])),
  };
}

export interface NameLine {
  name: string;
  line: number;
}

export interface PlayerImportPlan {
  add: NameLine[];
  /** Already stored (or listed earlier in the same import): `as` is the stored spelling. */
  present: (NameLine & { as: string })[];
  refused: (NameLine & { reason: string })[];
}

/** The names of a players file: the column headed "name" (any case), else the first column. */
export function namesFromCsv(text: string): NameLine[] {
  const records = parseCsv(text);
  if (records.length === 0) return [];
  const header = records[0]!.fields.map((field) => field.trim().toLowerCase());
  const named = header.indexOf("name");
  const column = named >= 0 ? named : header.indexOf("player") >= 0 ? header.indexOf("player") : 0;
  return records.slice(1).map((record) => ({ name: (record.fields[column] ?? "").trim(), line: record.line }));
}

/** Pasted lines, one name a line. */
export function namesFromLines(text: string): NameLine[] {
  return parseLines(text).map((record) => ({ name: record.fields[0]!, line: record.line }));
}

export function planPlayers(names: NameLine[], stored: Pick<Player, "name">[]): PlayerImportPlan {
  const known = new Map<string, string>();
  for (const player of stored) if (!known.has(nameKey(player.name))) known.set(nameKey(player.name), player.name);
  const plan: PlayerImportPlan = { add: [], present: [], refused: [] };
  for (const entry of names) {
    const reason = nameRefusal(entry.name);
    if (reason) {
      plan.refused.push({ ...entry, reason });
      continue;
    }
    const key = nameKey(entry.name);
    const as = known.get(key);
    if (as !== undefined) {
      plan.present.push({ ...entry, as });
    } else {
      known.set(key, entry.name);
      plan.add.push(entry);
    }
  }
  return plan;
}

/** The plan against the players stored now. */
export async function planPlayerImport(names: NameLine[]): Promise<PlayerImportPlan> {
  return planPlayers(names, await allPlayers());
}

// Rows per INSERT: well under SQLite's limit on bound values.
const CHUNK = 500;

function inserts(table: SQL, columns: string, rows: unknown[][]): SQL[] {
  const statements: SQL[] = [];
  for (let i = 0; i < rows.length; i += CHUNK) {
    const values = rows.slice(i, i + CHUNK).map((row) => sql`(${sql.join(row.map((v) => sql`${v}`), sql`, `)})`);
    statements.push(sql`insert into ${table} (${sql.raw(columns)}) values ${sql.join(values, sql`, `)}`);
  }
  return statements;
}

const playerRows = (names: string[]) =>
  names.map((name) => [generateSnowflake().toString(), name, JSON.stringify({ bio: "" })]);

/** Runs the statements as one transaction: all of them are kept, or none. */
async function inOneTransaction(statements: SQL[]): Promise<void> {
  if (statements.length === 0) return;
  await query(db().run(sql`begin; ${sql.join(statements, sql`; `)}; commit`));
}

/** Adds the plan's new players in one transaction; returns how many. */
export async function importPlayers(plan: PlayerImportPlan): Promise<number> {
  const names = plan.add.map((entry) => entry.name);
  await inOneTransaction(inserts(sql`${players}`, `"snowflake", "name", "data"`, playerRows(names)));
  return names.length;
}

export interface ScoreLine {
  line: number;
  player: string;
  amount: number;
  /** As stored ("YYYY-MM-DD HH:MM:SS", UTC), or null for the time of the import. */
  time: string | null;
  /** The stored player's snowflake; null for a name not stored yet. */
  snowflake: string | null;
}

export interface ScoreImportPlan {
  rows: ScoreLine[];
  /** Names no player has yet, which the import may create (first line each appears on). */
  unknown: NameLine[];
  bad: { line: number; reason: string }[];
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

export function planScores(text: string, stored: Pick<Player, "name" | "snowflake">[]): ScoreImportPlan {
  const plan: ScoreImportPlan = { rows: [], unknown: [], bad: [] };
  const records: CsvRecord[] = parseCsv(text);
  if (records.length === 0) {
    plan.bad.push({ line: 1, reason: "the file is empty" });
    return plan;
  }
  const header = records[0]!.fields.map((field) => field.trim().toLowerCase());
  const find = (names: string[]) => header.findIndex((field) => names.includes(field));
  const playerColumn = find(PLAYER_HEADERS);
  const amountColumn = find(AMOUNT_HEADERS);
  const timeColumn = find(TIME_HEADERS);
  if (playerColumn < 0 || amountColumn < 0) {
    plan.bad.push({ line: records[0]!.line, reason: 'the header row must name a "Player" and an "Amount" column' });
    return plan;
  }
  const known = new Map<string, string>();
  for (const player of stored) if (!known.has(nameKey(player.name))) known.set(nameKey(player.name), player.snowflake);
  const unknown = new Set<string>();
  for (const record of records.slice(1)) {
    const name = (record.fields[playerColumn] ?? "").trim();
    const amountText = (record.fields[amountColumn] ?? "").trim();
    const timeText = timeColumn < 0 ? "" : (record.fields[timeColumn] ?? "").trim();
    const refusal = nameRefusal(name);
    if (refusal) {
      plan.bad.push({ line: record.line, reason: name === "" ? "no player name" : `player "${name}": ${refusal}` });
      continue;
    }
    const amount = /^\d+$/.test(amountText) ? Number(amountText) : NaN;
    if (!(amount >= 1) || !Number.isSafeInteger(amount)) {
      plan.bad.push({ line: record.line, reason: `amount "${amountText}" is not a whole number of at least 1` });
      continue;
    }
    const time = timeText === "" ? null : storedTime(timeText);
    if (timeText !== "" && time === null) {
      plan.bad.push({ line: record.line, reason: `time "${timeText}" is not a date and time` });
      continue;
    }
    const snowflake = known.get(nameKey(name)) ?? null;
    if (snowflake === null && !unknown.has(nameKey(name))) {
      unknown.add(nameKey(name));
      plan.unknown.push({ name, line: record.line });
    }
    plan.rows.push({ line: record.line, player: name, amount, time, snowflake });
  }
  return plan;
}

export async function planScoreImport(text: string): Promise<ScoreImportPlan> {
  return planScores(text, await allPlayers());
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
): Promise<{ scores: number; players: number }> {
  const unit = gameUnit(await gameBySnowflake(game));
  const created = new Map<string, string>();
  const newPlayers = createPlayers ? playerRows(plan.unknown.map((entry) => entry.name)) : [];
  for (const [snowflake, name] of newPlayers) created.set(nameKey(name as string), snowflake as string);
  const rows: unknown[][] = [];
  for (const line of plan.rows) {
    const player = line.snowflake ?? created.get(nameKey(line.player));
    if (!player) continue;
    const time = line.time ?? sql`CURRENT_TIMESTAMP`;
    rows.push([generateSnowflake().toString(), player, game, unit, line.amount, time, time]);
  }
  await inOneTransaction([
    ...inserts(sql`${players}`, `"snowflake", "name", "data"`, newPlayers),
    ...inserts(sql`${scores}`, `"snowflake", "player", "game", "unit", "amount", "created_at", "updated_at"`, rows),
  ]);
  return { scores: rows.length, players: newPlayers.length };
}

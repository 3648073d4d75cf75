import { isColorText } from "./colorText";
import { BAD_GAME, BAD_ID, BAD_PLAYER, BAD_UNITS } from "./records";

// The file is ours only most of the time: another program, an older version or a
// hand edit can leave any value in any column. Every record is read here, one at
// a time, field by field; a value its field cannot use is replaced by the field's
// fallback and reported on the record, so one bad row never costs a whole list.
// The checks are plain tests rather than a schema library's: every row of a
// long list goes through them on the way to the first screen.

/** One stored value the reader could not use. */
export interface Damage {
  /** The record's field holding the value ("data"). */
  field: string;
  /** The member inside a JSON field ("data.colors.background"); the field itself for a whole value. */
  path: string;
  /** For the operator: which value, e.g. "Background colour". */
  label: string;
  /** What is wrong, e.g. "a number where a colour text belongs". */
  problem: string;
  /** The value as it came from the file, so that other changes leave it in place. */
  raw: unknown;
  /** What the reader put in its place. */
  fallback: unknown;
  /** Whether the screens may offer to reset it (the store's update writes the field). */
  resettable: boolean;
}

/** Records carry their damage only when there is some. */
export interface Damaged {
  damaged?: Damage[];
}

interface Shape {
  label: string;
  /** The words for what belongs there. */
  expects: string;
  /** Whether a value fits. */
  fits: Check;
  /** Members of a JSON object checked one by one; others are kept as they are. */
  members?: Record<string, Shape>;
}

interface FieldSpec extends Shape {
  json?: boolean;
  fallback: unknown;
  resettable: boolean;
}

type Check = (value: unknown) => boolean;

const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === "object" && !Array.isArray(value);

const text: Check = (value) => typeof value === "string";
const optionalText: Check = (value) => value === null || typeof value === "string";
// Unset (null or empty) or a colour: any other text would go into a style as it is.
const colour: Check = (value) => value === null || value === "" || isColorText(value);
const listOf = (item: Check): Check => (value) => Array.isArray(value) && value.every(item);
// An absent member reads as undefined: the same as one left out.
const optional = (check: Check): Check => (value) => value === undefined || value === null || check(value);

const member = (label: string, expects: string, fits: Check, members?: Record<string, Shape>): Shape => ({
  label,
  expects,
  fits,
  ...(members ? { members } : {}),
});
const field = (shape: Shape, fallback: unknown, resettable: boolean, json = false): FieldSpec => ({
  ...shape,
  fallback,
  resettable,
  ...(json ? { json } : {}),
});

const COLOUR_LABELS = {
  background: "Background colour",
  text: "Text colour",
  primary: "Primary colour",
  secondary: "Secondary colour",
  tertiary: "Tertiary colour",
  tableHeader: "Table header colour",
  tableRow: "Row colour",
  tableAlt: "Alternate row colour",
} as const;

const object: Check = isPlainObject;
const nullableObject: Check = (value) => value === null || isPlainObject(value);
const list: Check = (value) => value === null || listOf(text)(value);
// A board's title and row count; other members of a display are kept as they are.
const display: Check = (value) =>
  isPlainObject(value) &&
  optional(text)(value.title) &&
  optional((rows) => typeof rows === "number" || typeof rows === "string")(value.rows);

const gameData = member("Game data", "a JSON object", nullableObject, {
  category: member("Category", "a text", text),
  units: member("Units", "a list of texts", listOf(text)),
  colors: member(
    "Colours",
    "an object of colours",
    object,
    Object.fromEntries(Object.entries(COLOUR_LABELS).map(([key, label]) => [key, member(label, "a colour text", colour)])),
  ),
  displays: member("Board title and rows", "a list of display settings", listOf(display)),
});

const playerData = member("Player data", "a JSON object", nullableObject, {
  bio: member("Bio", "a text", text),
});

const rosterList = (label: string) => field(member(label, "a list of players", list), null, true, true);

const snowflakeField = field(member("Identifier", "a text", text), BAD_ID, false);
const stamps = (writes: boolean) => ({
  created_at: field(member("Created", "a text", optionalText), null, writes),
  updated_at: field(member("Updated", "a text", optionalText), null, writes),
});
const nameField = field(member("Name", "a text", text), "", true);
const descriptionField = field(member("Description", "a text", optionalText), null, true);

// Per table, the fields whose values are checked, with the fallback and whether
// the store's update writes them (only those can be reset from the screens).
const TABLES = {
  games: {
    snowflake: snowflakeField,
    name: nameField,
    description: descriptionField,
    data: field(gameData, null, true, true),
    roster: field(member("Roster", "a text", optionalText), null, true),
    ...stamps(false),
  },
  players: {
    snowflake: snowflakeField,
    name: nameField,
    data: field(playerData, null, true, true),
    ...stamps(true),
  },
  rosters: {
    snowflake: snowflakeField,
    name: nameField,
    description: descriptionField,
    allow: rosterList("Participants"),
    deny: rosterList("Banned players"),
    opt_in: rosterList("Opt in"),
    opt_out: rosterList("Opt out"),
    ...stamps(true),
  },
  scores: {
    snowflake: snowflakeField,
    player: field(member("Player", "a text", text), BAD_PLAYER, true),
    game: field(member("Game", "a text", text), BAD_GAME, true),
    units: field(member("Units", "a text", text), BAD_UNITS, true),
    amount: field(member("Amount", "a number", Number.isFinite), 0, true),
    ...stamps(false),
  },
} satisfies Record<string, Record<string, FieldSpec>>;

export type StoredTable = keyof typeof TABLES;

/** What the value is, in the operator's words. */
function what(value: unknown, fromFile: boolean): string {
  // From the file, null in a column that needs a value is text the bridge could not decode.
  if (value === null || value === undefined) return fromFile ? "unreadable text" : "null";
  if (Array.isArray(value)) {
    // The bridge hands a stored blob over as its bytes.
    return fromFile ? "binary data" : "a list";
  }
  switch (typeof value) {
    case "number":
      return "a number";
    case "string":
      return value === "" ? "an empty text" : "a text";
    case "boolean":
      return "true/false";
    default:
      return "an object";
  }
}

/** The members a shape can use; bad ones are dropped and reported. */
function readMembers(value: Record<string, unknown>, shape: Shape, path: string, out: Damage[], top: string, resettable: boolean) {
  const kept: Record<string, unknown> = {};
  for (const key in value) {
    if (!Object.hasOwn(value, key)) continue;
    const child = value[key];
    const spec = shape.members![key];
    if (!spec) {
      kept[key] = child;
      continue;
    }
    if (child === undefined) continue;
    if (!spec.fits(child)) {
      out.push({ field: top, path: `${path}.${key}`, label: spec.label, problem: `${what(child, false)} where ${spec.expects} belongs`, raw: child, fallback: undefined, resettable });
      continue;
    }
    kept[key] = spec.members && isPlainObject(child) ? readMembers(child, spec, `${path}.${key}`, out, top, resettable) : child;
  }
  return kept;
}

const REPLACEMENT = "\uFFFD";
const UNDECODED = "characters that could not be read (shown as \uFFFD)";

function readField(name: string, spec: FieldSpec, raw: unknown, out: Damage[]): unknown {
  const whole = (problem: string) => {
    out.push({ field: name, path: name, label: spec.label, problem, raw, fallback: spec.fallback, resettable: spec.resettable });
    return spec.fallback;
  };
  let value = raw;
  if (spec.json) {
    if (raw === null) return null;
    if (typeof raw !== "string") return whole(`${what(raw, true)} where JSON text belongs`);
    try {
      value = JSON.parse(raw);
    } catch {
      return whole("text that is not JSON");
    }
    if (!spec.fits(value)) return whole(`JSON holding ${what(value, false)} where ${spec.expects} belongs`);
    return spec.members && isPlainObject(value) ? readMembers(value, spec, name, out, name, spec.resettable) : value;
  }
  if (!spec.fits(value)) return whole(`${what(raw, true)} where ${spec.expects} belongs`);
  // The bridge reads bytes that are not UTF-8 as replacement characters: the text is shown and
  // found as read, and marked; what was lost is for the operator to retype (no default is better).
  if (typeof value === "string" && value.includes(REPLACEMENT)) {
    out.push({ field: name, path: name, label: spec.label, problem: UNDECODED, raw, fallback: value, resettable: false });
  }
  return value;
}

const FIELDS = Object.fromEntries(Object.entries(TABLES).map(([table, fields]) => [table, Object.entries(fields)])) as Record<
  StoredTable,
  [string, FieldSpec][]
>;

/**
 * A row of a table as the builder mapped it, with every checked field either as
 * stored (JSON fields parsed) or, where the stored value does not fit, its
 * fallback; the damage is listed in `damaged`, absent when there is none.
 */
export function readRecord<T extends object>(table: StoredTable, row: unknown): T & Damaged {
  const record: Record<string, unknown> = { ...(row as Record<string, unknown>) };
  const damaged: Damage[] = [];
  for (const [name, spec] of FIELDS[table]) {
    if (name in record) record[name] = readField(name, spec, record[name], damaged);
  }
  if (damaged.length > 0) record.damaged = damaged;
  return record as T & Damaged;
}

/** Reads every row of a select; see readRecord. */
export function readRecords<T extends object>(table: StoredTable, rows: readonly unknown[]): (T & Damaged)[] {
  return rows.map((row) => readRecord<T>(table, row));
}

/** The members of a path below its field: "data.colors.background" → ["colors", "background"]. */
const memberKeys = (damage: Damage) => damage.path.split(".").slice(1);

function hasMember(document: unknown, keys: string[]): boolean {
  let node = document;
  for (const key of keys) {
    if (!isPlainObject(node) || !Object.hasOwn(node, key)) return false;
    node = node[key];
  }
  return true;
}

function withMember(document: Record<string, unknown>, keys: string[], value: unknown): Record<string, unknown> {
  const [key, ...rest] = keys;
  const copy = { ...document };
  if (rest.length === 0) copy[key!] = value;
  else copy[key!] = withMember(isPlainObject(copy[key!]) ? (copy[key!] as Record<string, unknown>) : {}, rest, value);
  return copy;
}

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

/**
 * The record as an update should write it: where it still holds what the reader
 * put in place of a damaged value, the stored value stays as it is (a whole
 * field is left out of the write, a member of a JSON field is put back), so
 * editing one thing never silently throws away another. A value the operator
 * changed is written as given. The damage list itself is never written.
 */
export function keepDamaged<T extends object>(record: T & Damaged, damaged: readonly Damage[] | undefined = record.damaged): T {
  const out: Record<string, unknown> = { ...(record as Record<string, unknown>) };
  delete out.damaged;
  for (const damage of damaged ?? []) {
    if (!Object.hasOwn(out, damage.field)) continue;
    const value = out[damage.field];
    if (damage.path === damage.field) {
      if (same(value, damage.fallback)) delete out[damage.field];
      continue;
    }
    const keys = memberKeys(damage);
    if (isPlainObject(value) && !hasMember(value, keys)) out[damage.field] = withMember(value, keys, damage.raw);
  }
  return out as T;
}

/** What a reset writes into a whole field: its default for a new record. */
const RESET_VALUES: Partial<Record<StoredTable, Record<string, () => unknown>>> = {
  games: { data: () => ({ category: "table", units: ["score"] }) },
  players: { data: () => ({ bio: "" }) },
  rosters: { allow: () => [], deny: () => [], opt_in: () => [], opt_out: () => [] },
};

const sqlNow = () => new Date().toISOString().slice(0, 19).replace("T", " ");

/**
 * The record with one damaged value reset: a member of a JSON field is dropped
 * (the other damaged members stay as stored), a whole field gets its default
 * ("" for a name, empty lists for a roster, the current time for a stamp...).
 */
export function withReset<T extends object>(table: StoredTable, record: T & Damaged, damage: Damage): T & Damaged {
  const whole = damage.path === damage.field;
  // A whole field written anew takes its damaged members with it.
  const rest = (record.damaged ?? []).filter((d) => d.path !== damage.path && !(whole && d.field === damage.field));
  const out: Record<string, unknown> = { ...record, damaged: rest };
  if (whole) {
    const spec = (TABLES[table] as Record<string, FieldSpec>)[damage.field];
    const reset = RESET_VALUES[table]?.[damage.field];
    out[damage.field] = reset ? reset() : damage.field.endsWith("_at") ? sqlNow() : spec?.fallback;
  }
  return out as T & Damaged;
}

/**
 * keepDamaged with the record's own damage list, or, for a record built without
 * one (an editor's form), the list of the loaded record with the same id.
 */
export function forWrite<T extends { id?: number | null }>(record: T & Damaged, loaded: readonly (Damaged & { id?: number | null })[]): T {
  return keepDamaged(record, record.damaged ?? loaded.find((r) => r.id === record.id)?.damaged);
}

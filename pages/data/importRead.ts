import { cellText, readCsv, type CsvRecord } from "./csv";
import { checkForm, playerSchema } from "./validation";

// Reading an import file: names matched and checked, the records walked with the page given a
// turn now and then (progress shown, Cancel heard), the header row found.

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
export function names(): (name: string) => { key: string; refusal: string | null } {
  const seen = new Map<string, { key: string; refusal: string | null }>();
  return (name) => {
    let known = seen.get(name);
    if (!known) seen.set(name, (known = { key: nameKey(name), refusal: nameRefusal(name) }));
    return known;
  };
}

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
export const TURN_MS = 30;
export const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** Goes through the records, giving the page a turn now and then; stops with ImportCancelled. */
export async function walk(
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

export function openTable(text: string): Table {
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
export function shapeRefusal(record: CsvRecord, columns: string[]): string | null {
  if (record.broken) return record.broken;
  if (record.fields.length === columns.length) return null;
  const n = record.fields.length;
  return (
    `${n} field${n === 1 ? "" : "s"} where the header has ${columns.length}` +
    (n > columns.length ? " (a comma inside a name or an amount needs the field in quotes)" : "")
  );
}

export const field = (record: CsvRecord, column: number) => cellText((record.fields[column] ?? "").trim());

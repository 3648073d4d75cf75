import Papa from "papaparse";

// CSV as spreadsheets write it: comma separated, fields quoted when they hold a comma, a quote or
// a line break, CRLF between records, UTF-8. This module (and papaparse) loads only with the
// screens that import or export.

/** One record of a CSV text, the line of the text it starts on (1 = the first line) and the offset after it. */
export interface CsvRecord {
  line: number;
  fields: string[];
  end: number;
  /** Why the record cannot be read as the file meant it (a quote never closed). */
  broken?: string;
}

const BOM = "\uFEFF";

// What a spreadsheet takes for the start of a formula. Such a cell is written behind a ' (and
// quoted), so that a name like =HYPERLINK(…) is shown as text and never run.
const FORMULA = /^[=+\-@\t\r]/;

/**
 * The text of a CSV file: a header row, then one row per record. Numbers are written as they
 * are; text that a spreadsheet would run is neutralised. With `bom`, a byte-order mark first, by
 * which spreadsheets know the file is UTF-8 (without it, some read its accents wrongly).
 */
export function toCsv(header: string[], rows: (string | number | null)[][], bom = true): string {
  const text = Papa.unparse(
    { fields: header, data: rows.map((row) => row.map((v) => v ?? "")) },
    { newline: "\r\n", quotes: false, escapeFormulae: FORMULA },
  );
  return (bom ? BOM : "") + text + "\r\n";
}

/** A cell as it was before our export neutralised it ("'=x" → "=x"); anything else as it stands. */
export function cellText(field: string): string {
  return field.charCodeAt(0) === 39 && FORMULA.test(field.slice(1)) ? field.slice(1) : field;
}

const QUOTE = 34;
const COMMA = 44;
const LF = 10;
const CR = 13;

/** How many lines a text runs over beyond its first (CRLF, CR and LF each end one). */
function lineBreaks(text: string): number {
  let count = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === LF || (c === CR && text.charCodeAt(i + 1) !== LF)) count++;
  }
  return count;
}

/**
 * The records of a CSV text one after the other, each with the line it starts on, so that a bad
 * row can be named as the operator sees it in an editor. A byte-order mark is dropped; blank lines
 * are skipped. Read lazily: a caller can stop, or give the page a turn, between any two records.
 */
export function* readCsv(text: string): Generator<CsvRecord, void, undefined> {
  const n = text.length;
  let i = text.startsWith(BOM) ? 1 : 0;
  let line = 1;
  while (i < n) {
    const start = line;
    const fields: string[] = [];
    let broken: string | undefined;
    let quoted = false;
    for (;;) {
      // One field, at i.
      let value = "";
      if (text.charCodeAt(i) === QUOTE) {
        quoted = true;
        let from = i + 1;
        for (;;) {
          const close = text.indexOf('"', from);
          if (close < 0) {
            value += text.slice(from);
            broken = "a quoted field is never closed";
            i = n;
            break;
          }
          value += text.slice(from, close);
          if (text.charCodeAt(close + 1) === QUOTE) {
            value += '"';
            from = close + 2;
          } else {
            i = close + 1;
            break;
          }
        }
        line += lineBreaks(value);
      }
      // Up to the next comma or line break: the whole of an unquoted field, and whatever stray
      // text follows a closing quote (kept, as spreadsheets keep it).
      let stop = i;
      while (stop < n) {
        const c = text.charCodeAt(stop);
        if (c === COMMA || c === LF || c === CR) break;
        stop++;
      }
      value += text.slice(i, stop);
      fields.push(value);
      i = stop;
      if (i < n && text.charCodeAt(i) === COMMA) {
        i++;
        continue;
      }
      // The end of the record: a line break (CRLF counted once) or the end of the text.
      if (i < n) {
        i += text.charCodeAt(i) === CR && text.charCodeAt(i + 1) === LF ? 2 : 1;
        line++;
      }
      break;
    }
    if (!quoted && fields.length === 1 && fields[0]!.trim() === "") continue;
    yield broken ? { line: start, fields, end: i, broken } : { line: start, fields, end: i };
  }
}

/** Every record of a CSV text (see readCsv). */
export function parseCsv(text: string): CsvRecord[] {
  return [...readCsv(text)];
}

/** Lines of pasted text (one value a line), trimmed, blank lines skipped, read lazily. */
export function* readLines(text: string): Generator<CsvRecord, void, undefined> {
  const n = text.length;
  let i = text.startsWith(BOM) ? 1 : 0;
  let line = 1;
  while (i < n) {
    let stop = i;
    while (stop < n && text.charCodeAt(stop) !== LF && text.charCodeAt(stop) !== CR) stop++;
    const value = text.slice(i, stop).trim();
    const start = line;
    i = stop < n && text.charCodeAt(stop) === CR && text.charCodeAt(stop + 1) === LF ? stop + 2 : stop + 1;
    line++;
    if (value !== "") yield { line: start, fields: [value], end: Math.min(i, n) };
  }
}

/** Lines of pasted text (see readLines). */
export function parseLines(text: string): CsvRecord[] {
  return [...readLines(text)];
}

/** The encodings a file that is not UTF-8 is most likely in, as TextDecoder names them. */
export type OtherEncoding = "windows-1252" | "utf-16le" | "utf-16be";

export const ENCODING_NAMES: Record<OtherEncoding, string> = {
  "windows-1252": "Windows-1252 (Western European)",
  "utf-16le": "UTF-16",
  "utf-16be": "UTF-16",
};

export type Decoded = { text: string } | { line: number; likely: OtherEncoding };

/**
 * A file's text. Read as UTF-8 unless told otherwise; bytes that are not UTF-8 are never
 * replaced silently: the answer is then the line of the first of them and the encoding the file is
 * most likely in. A byte-order mark is dropped.
 */
export function decodeFile(bytes: Uint8Array, encoding: "utf-8" | OtherEncoding = "utf-8"): Decoded {
  try {
    return { text: new TextDecoder(encoding, { fatal: encoding === "utf-8" }).decode(bytes) };
  } catch {
    // The first replacement character of a lenient reading is where the strict one stopped.
    const lenient = new TextDecoder("utf-8").decode(bytes);
    const line = 1 + lineBreaks(lenient.slice(0, Math.max(0, lenient.indexOf("\uFFFD"))));
    return { line, likely: likelyEncoding(bytes) };
  }
}

function likelyEncoding(bytes: Uint8Array): OtherEncoding {
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return "utf-16le";
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return "utf-16be";
  // Latin text in UTF-16 without a mark: every other byte is zero.
  const head = bytes.subarray(0, 512);
  let evenZeros = 0;
  let oddZeros = 0;
  head.forEach((b, i) => {
    if (b === 0) i % 2 ? oddZeros++ : evenZeros++;
  });
  if (oddZeros > head.length / 4) return "utf-16le";
  if (evenZeros > head.length / 4) return "utf-16be";
  return "windows-1252";
}

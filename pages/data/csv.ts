import Papa from "papaparse";

// CSV as spreadsheets write it: comma separated, fields quoted when they hold a comma, a quote or
// a line break, CRLF between records, UTF-8. This module (and papaparse) loads only with the
// screens that import or export.

/** One record of a CSV text and the line of the text it starts on (1 = the first line). */
export interface CsvRecord {
  line: number;
  fields: string[];
}

/** The text of a CSV file: a header row, then one row per record. */
export function toCsv(header: string[], rows: (string | number | null)[][]): string {
  return Papa.unparse({ fields: header, data: rows.map((row) => row.map((v) => (v == null ? "" : String(v)))) }, {
    newline: "\r\n",
    quotes: false,
  }) + "\r\n";
}

/**
 * The records of a CSV text with the line each starts on, so that a bad row can be named as
 * the operator sees it in an editor. A byte-order mark is dropped; blank lines are skipped.
 */
export function parseCsv(text: string): CsvRecord[] {
  // One kind of line break, so that a file mixing them still splits where an editor shows lines.
  const source = (text.startsWith("\uFEFF") ? text.slice(1) : text).replace(/\r\n?/g, "\n");
  const records: CsvRecord[] = [];
  let start = 0; // offset where the current record begins
  let line = 1;
  let counted = 0; // offset up to which line breaks are counted
  Papa.parse<string[]>(source, {
    header: false,
    newline: "\n",
    skipEmptyLines: false,
    step: (result) => {
      // A record may span lines (a quoted name with a line break): count breaks up to its start.
      for (; counted < start; counted++) if (source.charCodeAt(counted) === 10) line++;
      const fields = result.data;
      if (!(fields.length === 1 && fields[0]!.trim() === "")) records.push({ line, fields });
      start = result.meta.cursor;
    },
  });
  return records;
}

/** Lines of pasted text (one value a line), trimmed, blank lines skipped. */
export function parseLines(text: string): CsvRecord[] {
  const source = text.startsWith("\uFEFF") ? text.slice(1) : text;
  const records: CsvRecord[] = [];
  source.split(/\r\n|\n|\r/).forEach((value, index) => {
    const name = value.trim();
    if (name !== "") records.push({ line: index + 1, fields: [name] });
  });
  return records;
}

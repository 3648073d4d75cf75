import Papa from "papaparse";
import { describe, expect, it } from "vitest";
import { cellText, decodeFile, parseCsv, parseLines, readCsv, toCsv } from "./csv";

const lines = (text: string) => parseCsv(text).map((r) => r.line);
const fields = (text: string) => parseCsv(text).map((r) => r.fields);

describe("CSV", () => {
  const awkward = [
    ["Ève Dubois", 1200],
    ['Tom "The Tank" Müller', 900],
    ["Hohenberg, Maximilian", 850],
    ["Two\nLines", 10],
    ["Maximilian Alexander von Hohenberg-Schillingsfürst", 5],
  ];

  it("writes a byte-order mark, a header row, quotes what needs quoting, CRLF between records", () => {
    const text =
      "Player,Amount\r\nÈve Dubois,1200\r\n" +
      '"Tom ""The Tank"" Müller",900\r\n"Hohenberg, Maximilian",850\r\n"Two\nLines",10\r\n' +
      "Maximilian Alexander von Hohenberg-Schillingsfürst,5\r\n";
    expect(toCsv(["Player", "Amount"], awkward)).toBe("\uFEFF" + text);
    expect(toCsv(["Player", "Amount"], awkward, false)).toBe(text);
    // The mark is the three bytes spreadsheets look for.
    expect([...new TextEncoder().encode(toCsv(["Name"], []).slice(0, 1))]).toEqual([0xef, 0xbb, 0xbf]);
  });

  it.each([
    ['=HYPERLINK("http://x","y")', `"'=HYPERLINK(""http://x"",""y"")"`],
    ["+1+1", `"'+1+1"`],
    ["-2+3", `"'-2+3"`],
    ["@SUM(A1)", `"'@SUM(A1)"`],
    ["\tÈve Dubois", `"'\tÈve Dubois"`],
    ["\rZoë Kent", `"'\rZoë Kent"`],
    // Only at the start; numbers are numbers.
    ["Zoë = Kent", "Zoë = Kent"],
    [-5, "-5"],
  ])("neutralises %j as a spreadsheet would run it, and reads it back", (cell, written) => {
    const text = toCsv(["Player"], [[cell]], false);
    expect(text).toBe(`Player\r\n${written}\r\n`);
    expect(cellText(parseCsv(text)[1]!.fields[0]!)).toBe(String(cell));
  });

  it("reads a leading ' as written unless it neutralised a formula", () => {
    expect(["'=1", "'Ève", "'", "''=1", "=1"].map(cellText)).toEqual(["=1", "'Ève", "'", "''=1", "=1"]);
  });

  it("reads back what it writes, with the line each record starts on", () => {
    const text = toCsv(["Player", "Amount"], awkward);
    expect(fields(text)).toEqual([["Player", "Amount"], ...awkward.map(([n, a]) => [n, String(a)])]);
    // The name with a line break takes lines 5 and 6.
    expect(lines(text)).toEqual([1, 2, 3, 4, 5, 7]);
  });

  it.each([
    ["a byte-order mark", "\uFEFFName\nÇağla Yılmaz\n", [["Name"], ["Çağla Yılmaz"]], [1, 2]],
    ["empty and blank lines", "Name\n\nŁukasz Nowak\n   \n\nAda\n", [["Name"], ["Łukasz Nowak"], ["Ada"]], [1, 3, 6]],
    ["CRLF, CR and LF mixed", "Name\r\nAda\rBo\nCy", [["Name"], ["Ada"], ["Bo"], ["Cy"]], [1, 2, 3, 4]],
    ["no line break at the end", 'Name,Amount\n"x,y",1', [["Name", "Amount"], ["x,y", "1"]], [1, 2]],
    ["a quoted empty field", 'Name,Amount\n"",1', [["Name", "Amount"], ["", "1"]], [1, 2]],
    ["a CRLF inside quotes", 'Name,Amount\r\n"Two\r\nLines",1\r\nAda,2', [["Name", "Amount"], ["Two\r\nLines", "1"], ["Ada", "2"]], [1, 2, 4]],
    ["more fields than the header", "Player,Amount\nZoë Kent,12,500\n", [["Player", "Amount"], ["Zoë Kent", "12", "500"]], [1, 2]],
    ["text after a closing quote", 'Name\n"Ève" Dubois\n', [["Name"], ["Ève Dubois"]], [1, 2]],
  ])("reads %s", (_, text, expected, at) => {
    expect(fields(text)).toEqual(expected);
    expect(lines(text)).toEqual(at);
  });

  it("says where a quote is never closed", () => {
    expect(parseCsv('Name\nAda\n"Zoë Kent,12\nBo,3\n').slice(2)).toEqual([
      { line: 3, fields: ["Zoë Kent,12\nBo,3\n"], end: 27, broken: "a quoted field is never closed" },
    ]);
  });

  it("reads 10 000 rows with their line numbers, one record at a time", () => {
    const rows = Array.from({ length: 10_000 }, (_, i) => [`Player ${i}, "the ${i}th"`, i + 1]);
    const text = toCsv(["Player", "Amount"], rows);
    const records = readCsv(text);
    let last;
    let count = 0;
    for (const record of records) {
      expect(record.end).toBeGreaterThan(last?.end ?? 0);
      last = record;
      count++;
    }
    expect(count).toBe(10_001);
    expect(last).toEqual({ line: 10_001, fields: ['Player 9999, "the 9999th"', "10000"], end: text.length });
    // What another CSV reader makes of our text agrees.
    expect(Papa.parse(text.slice(1)).data[5000]).toEqual(['Player 4999, "the 4999th"', "5000"]);
  });

  it("reads pasted lines one name a line, trimmed", () => {
    expect(parseLines("\uFEFF Ève Dubois \r\n\nTom Müller, Jr.\n").map(({ line, fields }) => ({ line, fields }))).toEqual([
      { line: 1, fields: ["Ève Dubois"] },
      { line: 3, fields: ["Tom Müller, Jr."] },
    ]);
  });
});

describe("a file's text", () => {
  const bytes = (...parts: (string | number[])[]) =>
    new Uint8Array(parts.flatMap((part) => (typeof part === "string" ? [...new TextEncoder().encode(part)] : part)));

  it("is UTF-8, its byte-order mark dropped", () => {
    expect(decodeFile(bytes([0xef, 0xbb, 0xbf], "Name\r\nZoë Kent\r\n"))).toEqual({ text: "Name\r\nZoë Kent\r\n" });
  });

  it.each([
    ["Windows-1252", bytes("Name\r\nAda\r\nCaf", [0xe9], " Zo", [0xeb], "\r\n"), 3, "windows-1252", "Name\r\nAda\r\nCafé Zoë\r\n"],
    ["UTF-16 with its mark", bytes([0xff, 0xfe, 0x4e, 0, 0x61, 0, 0x0a, 0, 0xe9, 0]), 1, "utf-16le", "Na\né"],
    ["UTF-16 without a mark", bytes([0x5a, 0, 0x6f, 0, 0xeb, 0]), 1, "utf-16le", "Zoë"],
  ])("that is %s is not taken for UTF-8: the line and the likely encoding are said", (_, file, line, likely, text) => {
    expect(decodeFile(file)).toEqual({ line, likely });
    expect(decodeFile(file, likely as "windows-1252")).toEqual({ text });
  });
});

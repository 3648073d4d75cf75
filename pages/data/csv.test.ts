import Papa from "papaparse";
import { describe, expect, it } from "vitest";
import { parseCsv, parseLines, toCsv } from "./csv";

describe("CSV", () => {
  const awkward = [
    ["Ève Dubois", 1200],
    ['Tom "The Tank" Müller', 900],
    ["Hohenberg, Maximilian", 850],
    ["Two\nLines", 10],
    ["Maximilian Alexander von Hohenberg-Schillingsfürst", 5],
  ];

  it("writes a header row, quotes what needs quoting, CRLF between records", () => {
    expect(toCsv(["Player", "Amount"], awkward)).toBe(
      "Player,Amount\r\nÈve Dubois,1200\r\n" +
        '"Tom ""The Tank"" Müller",900\r\n"Hohenberg, Maximilian",850\r\n"Two\nLines",10\r\n' +
        "Maximilian Alexander von Hohenberg-Schillingsfürst,5\r\n",
    );
  });

  it("reads back what it writes, with the line each record starts on", () => {
    const records = parseCsv(toCsv(["Player", "Amount"], awkward));
    expect(records.map((r) => r.fields)).toEqual([["Player", "Amount"], ...awkward.map(([n, a]) => [n, String(a)])]);
    // The name with a line break takes lines 5 and 6.
    expect(records.map((r) => r.line)).toEqual([1, 2, 3, 4, 5, 7]);
  });

  it.each([
    ["a byte-order mark", "\uFEFFName\nÇağla Yılmaz\n", [["Name"], ["Çağla Yılmaz"]], [1, 2]],
    ["empty and blank lines", "Name\n\nŁukasz Nowak\n   \n\nAda\n", [["Name"], ["Łukasz Nowak"], ["Ada"]], [1, 3, 6]],
    ["CRLF, CR and LF mixed", "Name\r\nAda\rBo\nCy", [["Name"], ["Ada"], ["Bo"], ["Cy"]], [1, 2, 3, 4]],
    ["no line break at the end", 'Name,Amount\n"x,y",1', [["Name", "Amount"], ["x,y", "1"]], [1, 2]],
    ["a quoted empty field", 'Name,Amount\n"",1', [["Name", "Amount"], ["", "1"]], [1, 2]],
  ])("reads %s", (_, text, fields, lines) => {
    const records = parseCsv(text);
    expect(records.map((r) => r.fields)).toEqual(fields);
    expect(records.map((r) => r.line)).toEqual(lines);
  });

  it("reads 10 000 rows with their line numbers", () => {
    const rows = Array.from({ length: 10_000 }, (_, i) => [`Player ${i}, "the ${i}th"`, i + 1]);
    const records = parseCsv(toCsv(["Player", "Amount"], rows));
    expect(records).toHaveLength(10_001);
    expect(records[10_000]).toEqual({ line: 10_001, fields: ['Player 9999, "the 9999th"', "10000"] });
    // What another CSV reader makes of our text agrees.
    expect(Papa.parse(toCsv(["Player", "Amount"], rows)).data[5000]).toEqual(['Player 4999, "the 4999th"', "5000"]);
  });

  it("reads pasted lines one name a line, trimmed", () => {
    expect(parseLines("\uFEFF Ève Dubois \r\n\nTom Müller, Jr.\n")).toEqual([
      { line: 1, fields: ["Ève Dubois"] },
      { line: 3, fields: ["Tom Müller, Jr."] },
    ]);
  });
});

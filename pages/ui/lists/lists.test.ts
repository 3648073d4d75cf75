import { describe, expect, it } from "vitest";
import type { Player } from "../../data/records";
import { chipColors, colorForName } from "./colors";
import { inHeadingOrder } from "./PlayersList";
import { memberSummary, withLetterHeadings } from "./summary";

describe("colorForName", () => {
  it.each([
    ["Everyone", chipColors.green], // 845 → remainder 5 → position 6
    ["", chipColors.blue], // remainder 0 → position 1
  ])("%j", (text, color) => {
    expect(colorForName(text)).toBe(color);
  });

  it("maps each remainder to the next place of the pick list, never red", () => {
    // "0".."9" have codes 48..57, so every remainder occurs once.
    const byRemainder = ["blue", "gray", "yellow", "purple", "pink", "green", "orange", "teal", "indigo", "slate"] as const;
    for (let code = 48; code < 58; code++) {
      expect(colorForName(String.fromCharCode(code))).toBe(chipColors[byRemainder[code % 10]!]);
    }
  });
});

const player = (name: string, data: unknown = {}): Player =>
  ({ id: 1, snowflake: "1", name, data, created_at: "", updated_at: "" }) as Player;

describe("first-letter headings", () => {
  it("marks each change of initial, case-blind, in store order", () => {
    const headed = withLetterHeadings(["Amy", "Zed", "alice", "bob", "Bea"].map((name) => player(name)));
    expect(headed.map((p) => (p.data as { newLetter?: string }).newLetter)).toEqual(["A", "Z", "A", "B", undefined]);
  });

  // Headings fold letters as search does: "eve" finds "Ève", so "Ève" sits under the "E" of "Eve".
  it.each([
    [["Eve Dubois", "Ève Dubois", "Émile", "Ezra"], ["E", undefined, undefined, undefined]],
    [["Łukasz Nowak", "Lars", "Ólafur", "Oskar", "Øystein"], ["L", undefined, "O", undefined, undefined]],
    [["Çağla Yılmaz", "Carl", "Ædith", "Ada", "Ümit", "Ulla"], ["C", undefined, "A", undefined, "U", undefined]],
    [["ßuper", "Sam", " Ines", "Íñigo", "İlker"], ["S", undefined, "I", undefined, undefined]],
    [["Tom Müller", "Zoë", "Ähnlich", "Zeta"], ["T", "Z", "A", "Z"]],
  ])("heads %j by their folded initials", (names, letters) => {
    const headed = withLetterHeadings(names.map((name) => player(name)));
    expect(headed.map((p) => (p.data as { newLetter?: string }).newLetter)).toEqual(letters);
  });

  it("lists players in the order their headings read, so no letter is headed twice", () => {
    // The database's byte order: capitals, then lower case, then accented initials.
    const stored = ["Ada", "Eve Dubois", "Tom Müller", "Zoë", "ada", "Ève Dubois", "Émile", "Łukasz Nowak", "Ölaf"].map((name) => player(name));
    const ordered = inHeadingOrder(stored);
    expect(ordered.map((p) => p.name)).toEqual(["Ada", "ada", "Émile", "Eve Dubois", "Ève Dubois", "Łukasz Nowak", "Ölaf", "Tom Müller", "Zoë"]);
    const letters = withLetterHeadings(ordered).map((p) => (p.data as { newLetter?: string }).newLetter).filter(Boolean);
    expect(letters).toEqual(["A", "E", "L", "O", "T", "Z"]);
    expect(stored[0]!.name).toBe("Ada");
  });

  it("gives an empty name no heading and leaves the records alone", () => {
    const records = [player(""), player("Ann", null), player("ann", { bio: "hi" })];
    const headed = withLetterHeadings(records);
    expect(headed.map((p) => (p.data as { newLetter?: string }).newLetter)).toEqual([undefined, "A", undefined]);
    expect(headed[2]!.data).toEqual({ bio: "hi", newLetter: undefined });
    expect(records[1]!.data).toBeNull();
    expect(records[2]!.data).toEqual({ bio: "hi" });
  });
});

describe("member summary", () => {
  const players = ["Ann", "Bob", "Cid", "Dee", "Eve", "Fay", "Gus"].map((name, i) => ({ ...player(name), snowflake: `s${i}` }));
  const allow = (n: number) => players.slice(0, n).map((p) => p.snowflake);

  it.each([
    [0, "Everyone"],
    [5, "Ann, Bob, Cid, Dee, Eve"],
    [7, "Ann, Bob, Cid, Dee, Eve and 2 more..."],
  ])("%i entries", (n, text) => {
    expect(memberSummary(allow(n), players)).toBe(text);
  });

  it("shows players no longer there by their snowflake", () => {
    expect(memberSummary(["gone1", "s1", "gone2", "gone3", "gone4", "gone5"], players)).toBe(
      "gone1, Bob, gone2, gone3, gone4 and 1 more...",
    );
    expect(memberSummary(null, players)).toBe("Everyone");
  });
});

import { describe, expect, it } from "vitest";
import type { GameColors } from "../../data/schema";
import { tableColors } from "./tableColors";

const ALL: GameColors = {
  background: "#101010", text: "#eeeeee", primary: "#ff0000", secondary: "#00ff00", tertiary: "#0000ff",
  tableHeader: "#222222", tableRow: "#333333", tableAlt: "#444444",
};

type Drawn = [box: [string, string], title: [string | undefined, string], name: string | undefined,
  score: string | undefined, rows: [string, string, string]];

// Each element takes the first colour of its rule that is set; rows 0, 1, 2 show
// that the index decides the background, entries and empty rows alike.
const cases: [string, GameColors | null | undefined, Drawn][] = [
  ["no colours: white on black, transparent header and rows", undefined,
    [["white", "black"], ["white", "transparent"], "white", "white", ["transparent", "transparent", "transparent"]]],
  ["null colours count as none", null,
    [["white", "black"], ["white", "transparent"], "white", "white", ["transparent", "transparent", "transparent"]]],
  ["every colour set", ALL,
    [["#eeeeee", "#101010"], ["#ff0000", "#222222"], "#00ff00", "#eeeeee", ["#444444", "#333333", "#444444"]]],
  ["no primary: title in the text colour", { ...ALL, primary: undefined },
    [["#eeeeee", "#101010"], ["#eeeeee", "#222222"], "#00ff00", "#eeeeee", ["#444444", "#333333", "#444444"]]],
  ["no secondary: names in the text colour", { ...ALL, secondary: "" },
    [["#eeeeee", "#101010"], ["#ff0000", "#222222"], "#eeeeee", "#eeeeee", ["#444444", "#333333", "#444444"]]],
  ["no text: scores in the secondary colour, the box white", { ...ALL, text: undefined },
    [["white", "#101010"], ["#ff0000", "#222222"], "#00ff00", "#00ff00", ["#444444", "#333333", "#444444"]]],
  ["only a background: the rest falls through to the box", { background: "navy" },
    [["white", "navy"], [undefined, "transparent"], undefined, undefined, ["transparent", "transparent", "transparent"]]],
  ["colour names and transparent are used unchanged", { background: "transparent", tableAlt: "red", tableRow: "blue" },
    [["white", "transparent"], [undefined, "transparent"], undefined, undefined, ["red", "blue", "red"]]],
  ["texts that are no colour are drawn as unset: nothing of them reaches a style",
    { background: "url(https://example.com/x.png)", text: "red; background: url(x)", primary: "var(--x)", secondary: "expression(1)",
      tableHeader: "#12345", tableRow: "rgb(1, 2, x)", tableAlt: "blurple" },
    [["white", "black"], [undefined, "transparent"], undefined, undefined, ["transparent", "transparent", "transparent"]]],
  ["rgb(), hsl() and short hexadecimal are colours", { background: " rgb(10, 20, 30) ", text: "hsl(120 50% 50% / 0.5)", tableAlt: "#abc" },
    [["hsl(120 50% 50% / 0.5)", "rgb(10, 20, 30)"], ["hsl(120 50% 50% / 0.5)", "transparent"], "hsl(120 50% 50% / 0.5)", "hsl(120 50% 50% / 0.5)", ["#abc", "transparent", "#abc"]]],
];

describe("table colours", () => {
  it.each(cases)("%s", (_, colors, [box, title, name, score, rows]) => {
    const drawn = tableColors(colors);
    expect([drawn.box.color, drawn.box.background]).toEqual(box);
    expect([drawn.title.color, drawn.title.background]).toEqual(title);
    expect(drawn.name.color).toBe(name);
    expect(drawn.score.color).toBe(score);
    expect([0, 1, 2].map((i) => drawn.row(i).background)).toEqual(rows);
  });

  it("keeps the tertiary colour for the newest score's mark alone, else marks it in the text colour", () => {
    const colors = tableColors({ ...ALL, tertiary: "#abcdef" });
    expect(JSON.stringify({ ...colors, row: undefined, newest: undefined })).not.toContain("abcdef");
    expect(colors.newest).toBe("#abcdef");
    expect(tableColors({ ...ALL, tertiary: undefined }).newest).toBe("#eeeeee");
  });
});

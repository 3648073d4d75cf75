import { describe, expect, it } from "vitest";
import { parseColor, toHex } from "./color";
import { setPath } from "./setPath";
import { titleCase } from "./titleCase";

describe("titleCase", () => {
  it.each([
    ["score", "Score"],
    ["high SCORE", "High Score"],
    ["", ""],
    ["  two  spaces\tand_tab", "  Two  Spaces\tAnd_tab"],
    ["3rd-place LAPS", "3rd-place Laps"],
    ["(points) élan", "(Points) Élan"],
  ])("%j → %j", (text, expected) => {
    expect(titleCase(text)).toBe(expected);
  });
});

describe("setPath", () => {
  it.each<[string, object, string, unknown, object]>([
    ["a plain member", { name: "Pinball" }, "name", "Flippers", { name: "Flippers" }],
    ["a nested member, keeping its siblings", { data: { colors: { text: "#fff" }, units: ["score"] } },
      "data.colors.background", "#000", { data: { colors: { text: "#fff", background: "#000" }, units: ["score"] } }],
    ["missing members become objects", {}, "data.colors.tableRow", "red", { data: { colors: { tableRow: "red" } } }],
    ["members that are not objects are replaced", { data: "not parsed", x: 1 }, "data.colors.text", "blue",
      { data: { colors: { text: "blue" } }, x: 1 }],
    ["an indexed segment makes the list and its element", { data: {} }, "data.displays[0].title", "Top",
      { data: { displays: [{ title: "Top" }] } }],
    ["an indexed segment keeps the element's other members", { data: { displays: [{ title: "A", rows: "5" }] } },
      "data.displays[0].rows", "12", { data: { displays: [{ title: "A", rows: "12" }] } }],
    ["a member that is not a list becomes one", { data: { displays: { title: "x" } } }, "data.displays[0].rows", "3",
      { data: { displays: [{ rows: "3" }] } }],
    ["a null member is replaced", { data: null }, "data.displays[0].rows", "3", { data: { displays: [{ rows: "3" }] } }],
  ])("%s", (_, state, path, value, expected) => {
    const before = JSON.stringify(state);
    expect(setPath(state, path, value)).toEqual(expected);
    expect(JSON.stringify(state)).toBe(before);
  });
});

describe("picked colours as hex", () => {
  it.each([
    [{ r: 255, g: 136, b: 0, a: 1 }, "#ff8800"],
    [{ r: 255, g: 136, b: 0, a: 0.5 }, "#ff880080"],
    [{ r: 0, g: 0, b: 0, a: 0 }, "#00000000"],
    [{ r: 18, g: 52, b: 86, a: 0.999 }, "#123456"],
    [{ r: 18, g: 52, b: 86, a: 0.99 }, "#123456fc"],
  ])("%j → %s", (rgba, hex) => {
    expect(toHex(rgba)).toBe(hex);
  });

  it.each([
    ["#FF8800", { r: 255, g: 136, b: 0, a: 1 }],
    ["#f80", { r: 255, g: 136, b: 0, a: 1 }],
    ["#ff880080", { r: 255, g: 136, b: 0, a: 0.502 }],
    ["transparent", { r: 0, g: 0, b: 0, a: 0 }],
    ["rgba(1, 2, 3, 0.25)", { r: 1, g: 2, b: 3, a: 0.25 }],
    ["", undefined],
    ["not a colour", undefined],
  ])("reads %j", (text, rgba) => {
    expect(parseColor(text)).toEqual(rgba);
  });

  it("gives back the same hex after a round trip", () => {
    for (const hex of ["#ff880080", "#00000000", "#abcdef", "#12345601"]) expect(toHex(parseColor(hex)!)).toBe(hex);
  });
});

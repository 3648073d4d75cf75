import { describe, expect, it } from "vitest";
import { foldText } from "./fold";

describe("foldText", () => {
  it.each([
    ["Ève Dubois", "eve dubois"],
    ["Łukasz Nowak", "lukasz nowak"],
    ["Çağla Yılmaz", "cagla yilmaz"],
    ["Tom Müller", "tom muller"],
    ["Søren Ødegård", "soren odegard"],
    ["Straße", "strasse"],
    ["GROẞE", "grosse"],
    ["Đorđe", "dorde"],
    ["Æsir Œuvre", "aesir oeuvre"],
    ["İstanbul", "istanbul"],
    ["Þór", "thor"],
    ["", ""],
  ])("%j → %j", (text, folded) => {
    expect(foldText(text)).toBe(folded);
  });
});

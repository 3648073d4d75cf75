import { describe, expect, it } from "vitest";
import { barredPlayers, fold, matchBarred, matchIndex, matchPlayers, pickProblem, resolvePick } from "./playerMatch";

const NAMES = [
  "Ève Dubois",
  "Łukasz Nowak",
  "Çağla Yılmaz",
  "Chloé Martin",
  "Tom Müller",
  "Tom Bauer",
  "Maximilian Alexander von Hohenberg-Schillingsfürst",
  "Ada Lovelace",
  "Adam Smith",
  "Anna Østergaard",
  "Andreas Straße",
  "Zoë Đorđević",
  "Søren Kierkegaard",
  "İpek Aydın",
];
const players = NAMES.map((name, i) => ({ snowflake: String(132633958809604096n + BigInt(i)), name }));
const index = matchIndex(players);
const names = (typed: string) => matchPlayers(index, typed).map((p) => p.name);

describe("player matching", () => {
  it.each<[string, string, string]>([
    ["Ève", "eve", "accents go"],
    ["Łukasz", "lukasz", "Ł has no decomposition"],
    ["Çağla Yılmaz", "cagla yilmaz", "ç, ğ and the dotless ı"],
    ["Straße", "strasse", "ß"],
    ["Østergaard", "ostergaard", "Ø"],
    ["Đorđević", "dordevic", "Đ and đ"],
    ["Æther Œuvre", "aether oeuvre", "Æ and Œ"],
    ["İpek", "ipek", "dotted capital I"],
    ["  Tom \t Müller ", "tom muller", "runs of white space"],
  ])("folds %j to %j (%s)", (name, folded) => {
    expect(fold(name)).toBe(folded);
  });

  it.each<[string, string[]]>([
    ["eve", ["Ève Dubois"]],
    ["EVE", ["Ève Dubois"]],
    ["luk", ["Łukasz Nowak"]],
    ["Cag", ["Çağla Yılmaz"]],
    ["cağ", ["Çağla Yılmaz"]],
    ["yil", ["Çağla Yılmaz"]],
    // A space is typed like any letter: only Tom M…, not every Tom nor the Maximilian.
    ["Tom M", ["Tom Müller"]],
    ["tom", ["Tom Müller", "Tom Bauer"]],
    // Word starts first, in list order; then anywhere.
    ["ad", ["Ada Lovelace", "Adam Smith"]],
    ["schill", ["Maximilian Alexander von Hohenberg-Schillingsfürst"]],
    ["furst", ["Maximilian Alexander von Hohenberg-Schillingsfürst"]],
    ["an", ["Anna Østergaard", "Andreas Straße", "Maximilian Alexander von Hohenberg-Schillingsfürst"]],
    ["ost", ["Anna Østergaard"]],
    ["kierke", ["Søren Kierkegaard"]],
    ["gaard", ["Anna Østergaard", "Søren Kierkegaard"]],
    ["Zz", []],
    ["", NAMES],
  ])("%j lists %j", (typed, expected) => {
    expect(names(typed)).toEqual(expected);
  });

  it("puts word starts before matches inside words", () => {
    const few = matchIndex([{ snowflake: "1", name: "Jordan" }, { snowflake: "2", name: "Dan Brown" }, { snowflake: "3", name: "Danielle" }]);
    expect(matchPlayers(few, "dan").map((p) => p.name)).toEqual(["Dan Brown", "Danielle", "Jordan"]);
  });

  it("finds among 1000 players with shared beginnings", () => {
    const many = Array.from({ length: 1000 }, (_, i) => ({ snowflake: String(i), name: `Player ${String(i).padStart(3, "0")}` }));
    const big = matchIndex(many);
    expect(matchPlayers(big, "player").length).toBe(1000);
    expect(matchPlayers(big, "player 12").map((p) => p.name)).toEqual(Array.from({ length: 10 }, (_, i) => `Player 12${i}`));
    expect(matchPlayers(big, "player 999").map((p) => p.snowflake)).toEqual(["999"]);
    // "990"… start a word; "099", "199"… hold it inside.
    expect(matchPlayers(big, "99").map((p) => p.name).slice(9, 12)).toEqual(["Player 999", "Player 099", "Player 199"]);
  });
});

describe("the one player a text names", () => {
  const by = (name: string) => players.find((p) => p.name === name)!;
  it.each<[string, string, string | null, string | null, string | null, string | null]>([
    ["the only match", "Cag", null, null, "Çağla Yılmaz", null],
    ["no match", "Zz", null, null, null, 'No player matches "Zz"'],
    // Anna and Andreas start a word with it; the Maximilian holds it inside and does not count.
    ["several", "An", null, null, null, '2 players match "An": choose one'],
    ["one word start among inner matches", "ost", null, null, "Anna Østergaard", null],
    ["inner matches only, one of them", "kegaa", null, null, "Søren Kierkegaard", null],
    ["inner matches only, several", "aard", null, null, null, '2 players match "aard": choose one'],
    ["several, the operator moved to one", "An", null, "Andreas Straße", "Andreas Straße", null],
    ["chosen, the full name in the field", "Tom Müller", "Tom Müller", null, "Tom Müller", null],
    ["chosen, a text that still names them though others match too", "Tom", "Tom Müller", null, "Tom Müller", null],
    ["chosen, a text that no longer matches: unchosen", "Tom B", "Tom Müller", null, "Tom Bauer", null],
    ["chosen, the text emptied", "", "Tom Müller", null, null, null],
    ["nothing typed", "  ", null, null, null, null],
  ])("%s", (_, text, chosen, highlighted, expected, problem) => {
    const result = resolvePick(index, text, chosen ? by(chosen).snowflake : null, highlighted ? by(highlighted) : null);
    expect(result.player?.name ?? null).toBe(expected);
    expect(result.problem).toBe(problem);
  });

  it("words its refusals", () => {
    expect(pickProblem("Zz", 0)).toBe('No player matches "Zz"');
    expect(pickProblem(" An ", 3)).toBe('3 players match "An": choose one');
    expect(pickProblem("Ada", 1)).toBeNull();
  });
});

describe("word starts first, and players who cannot be chosen", () => {
  const people = ["Steven Reyes", "Ève Lâm", "Genevieve Ortiz", "Renée Roux", "René Ng", "Maximilian Alexander von Hohenberg-Schillingsfürst"].map((name, i) => ({
    snowflake: String(132633958809604200n + BigInt(i)),
    name,
  }));
  const [steven, eve, genevieve, renee, rene, max] = people;
  const roster = { snowflake: "r1", deny: [renee!.snowflake] };
  const offered = [steven!, eve!, genevieve!, rene!];
  const barred = barredPlayers({ roster: "r1" }, people, offered, [roster]);
  const index = matchIndex(offered, barred);

  it("says why each barred player is not offered", () => {
    expect(barred.map((b) => [b.player.name, b.reason])).toEqual([
      ["Renée Roux", "banned from this game"],
      ["Maximilian Alexander von Hohenberg-Schillingsfürst", "not on this game's roster"],
    ]);
    expect(barredPlayers({ roster: null }, people, people, [])).toEqual([]);
  });

  it.each<[string, string | null, string | null]>([
    // "eve" starts Ève's name only; Steven and Genevieve hold it inside.
    ["eve", "Ève Lâm", null],
    ["EVE", "Ève Lâm", null],
    ["ren", "René Ng", null],
    ["renee", null, "Renée Roux is banned from this game"],
    ["roux", null, "Renée Roux is banned from this game"],
    ["schillingsfurst", null, "Maximilian Alexander von Hohenberg-Schillingsfürst is not on this game's roster"],
    ["o", "Genevieve Ortiz", null],
    // Renée's surname starts with "rou"; Steven's and René's names hold no word that does.
    ["rou", null, "Renée Roux is banned from this game"],
    ["re", null, '2 players match "re": choose one'],
    ["zz", null, 'No player matches "zz"'],
  ])("Enter on %j takes %j (%j)", (typed, expected, problem) => {
    const result = resolvePick(index, typed, null, null);
    expect(result.player?.name ?? null).toBe(expected);
    expect(result.problem).toBe(problem);
  });

  it("lists word starts first and never lists a barred player as a match", () => {
    expect(matchPlayers(index, "eve").map((p) => p.name)).toEqual(["Ève Lâm", "Steven Reyes", "Genevieve Ortiz"]);
    expect(matchPlayers(index, "renee")).toEqual([]);
    expect(matchBarred(index, "renee").map((b) => b.player.name)).toEqual(["Renée Roux"]);
    expect(matchBarred(index, "")).toEqual([]);
  });

  it("names a banned player the text starts, never taking an offered one who holds it inside", () => {
    const few = matchIndex([{ snowflake: "1", name: "Ève Dubois" }], [{ player: { snowflake: "2", name: "Bo" }, reason: "banned from this game" }]);
    expect(resolvePick(few, "bo", null, null)).toEqual({ player: null, problem: "Bo is banned from this game" });
    expect(resolvePick(few, "dub", null, null).player?.name).toBe("Ève Dubois");
  });

  it("says several barred players match when that is all the text names", () => {
    const both = matchIndex([steven!], [
      { player: renee!, reason: "banned from this game" },
      { player: max!, reason: "banned from this game" },
    ]);
    expect(resolvePick(both, "x", null, null).problem).toBe('2 players match "x", none of whom can be chosen here');
  });
});

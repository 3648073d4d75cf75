import { describe, expect, it } from "vitest";
import { usePage } from "../test/page";
import { useExperienceStore } from "./experience";
import { useGameStore } from "./games";
import { usePlayerStore } from "./players";
import { resetDamage } from "./repair";
import { useRosterStore } from "./rosters";
import { useScoreStore } from "./scores";

// Values another program, an older version or a hand edit may leave in the file,
// written straight in with SQL. Each bad row sits beside a good one.
const GOOD_SQL = {
  games: "insert into games (snowflake, name, data) values ('100', 'Ève Dubois Cup', '{\"category\":\"table\",\"units\":[\"score\"]}')",
  players: "insert into players (snowflake, name, data) values ('100', 'Łukasz Nowak', '{\"bio\":\"\"}')",
  rosters: "insert into rosters (snowflake, name, allow, deny) values ('100', 'Çağla Yılmaz Team', '[\"100\"]', '[]')",
  scores: "insert into scores (snowflake, player, game, unit, amount) values ('100', '1', '2', 'points', 5)",
};
type Table = keyof typeof GOOD_SQL;

// "Ã(" and a stray byte: read with a replacement character for each broken part.
const INVALID_UTF8 = "cast(x'c328ff' as text)";
const SHOWN_UTF8 = "\uFFFD(\uFFFD";
const UNDECODED = "characters that could not be read (shown as \uFFFD)";

interface Case {
  table: Table;
  /** Column and SQL expression of the bad value. */
  column: string;
  value: string;
  /** The damaged path and what the mark says is wrong. */
  path: string;
  problem: string;
  /** The field as the screens get it. */
  read: [field: string, value: unknown];
}

const game = (value: string, path: string, problem: string, data: unknown): Case => ({
  table: "games", column: "data", value, path, problem, read: ["data", data],
});
const allow = (value: string, problem: string): Case => ({
  table: "rosters", column: "allow", value, path: "allow", problem, read: ["allow", null],
});

const CASES: Case[] = [
  game("'not json'", "data", "text that is not JSON", null),
  game("x'7b7d'", "data", "binary data where JSON text belongs", null),
  game("'[1,2]'", "data", "JSON holding a list where a JSON object belongs", null),
  game("'\"table\"'", "data", "JSON holding a text where a JSON object belongs", null),
  game(`'{"colors":{"background":5,"text":"#ffffff"},"displays":[{"title":"Late","rows":"7"}]}'`, "data.colors.background",
    "a number where a colour text belongs", { colors: { text: "#ffffff" }, displays: [{ title: "Late", rows: "7" }] }),
  game(`'{"colors":{"text":{"r":1}}}'`, "data.colors.text", "an object where a colour text belongs", { colors: {} }),
  game(`'{"colors":{"primary":["#fff"]}}'`, "data.colors.primary", "a list where a colour text belongs", { colors: {} }),
  game(`'{"colors":{"tableAlt":true}}'`, "data.colors.tableAlt", "true/false where a colour text belongs", { colors: {} }),
  // Texts that are not colours would go into a style as they are.
  ...["url(https://example.com/x.png)", "red; background: url(x)", "var(--accent)", "expression(alert(1))", "blurple", "#12345", "rgb(1, 2, x)"].map(
    (text) => game(`'${JSON.stringify({ colors: { background: text, text: "#fff" } })}'`, "data.colors.background", "a text where a colour text belongs", { colors: { text: "#fff" } }),
  ),
  game(`'{"colors":"red","units":["laps"]}'`, "data.colors", "a text where an object of colours belongs", { units: ["laps"] }),
  game(`'{"displays":{"title":"x"}}'`, "data.displays", "an object where a list of display settings belongs", {}),
  game(`'{"displays":[{"title":5}]}'`, "data.displays", "a list where a list of display settings belongs", {}),
  game(`'{"units":"laps","category":7}'`, "data.units", "a text where a list of texts belongs", {}),
  game(`'{"category":null,"units":["laps"]}'`, "data.category", "null where a text belongs", { units: ["laps"] }),
  { table: "games", column: "name", value: "x'00ff'", path: "name", problem: "binary data where a text belongs", read: ["name", ""] },
  { table: "games", column: "name", value: INVALID_UTF8, path: "name", problem: UNDECODED, read: ["name", SHOWN_UTF8] },
  { table: "games", column: "description", value: "x'01'", path: "description", problem: "binary data where a text belongs", read: ["description", null] },
  { table: "games", column: "roster", value: "x'01'", path: "roster", problem: "binary data where a text belongs", read: ["roster", null] },
  { table: "players", column: "name", value: "x'4164'", path: "name", problem: "binary data where a text belongs", read: ["name", ""] },
  { table: "players", column: "name", value: INVALID_UTF8, path: "name", problem: UNDECODED, read: ["name", SHOWN_UTF8] },
  { table: "players", column: "data", value: "'not json'", path: "data", problem: "text that is not JSON", read: ["data", null] },
  { table: "players", column: "data", value: "x'00'", path: "data", problem: "binary data where JSON text belongs", read: ["data", null] },
  { table: "players", column: "data", value: "'[]'", path: "data", problem: "JSON holding a list where a JSON object belongs", read: ["data", null] },
  { table: "players", column: "data", value: `'{"bio":5,"nick":"Tom"}'`, path: "data.bio", problem: "a number where a text belongs", read: ["data", { nick: "Tom" }] },
  allow("'not json'", "text that is not JSON"),
  allow("'\"Ann\"'", "JSON holding a text where a list of players belongs"),
  allow(`'{"a":1}'`, "JSON holding an object where a list of players belongs"),
  allow("'5'", "JSON holding a number where a list of players belongs"),
  allow("'[1,2]'", "JSON holding a list where a list of players belongs"),
  allow("x'5b5d'", "binary data where JSON text belongs"),
  { table: "rosters", column: "deny", value: "'{oops'", path: "deny", problem: "text that is not JSON", read: ["deny", null] },
  { table: "rosters", column: "opt_in", value: "'true'", path: "opt_in", problem: "JSON holding true/false where a list of players belongs", read: ["opt_in", null] },
  { table: "rosters", column: "opt_out", value: "x'00'", path: "opt_out", problem: "binary data where JSON text belongs", read: ["opt_out", null] },
  { table: "rosters", column: "name", value: INVALID_UTF8, path: "name", problem: UNDECODED, read: ["name", SHOWN_UTF8] },
  { table: "scores", column: "amount", value: "'lots'", path: "amount", problem: "a text where a number belongs", read: ["amount", 0] },
  { table: "scores", column: "amount", value: "x'05'", path: "amount", problem: "binary data where a number belongs", read: ["amount", 0] },
  { table: "scores", column: "player", value: "x'05'", path: "player", problem: "binary data where a text belongs", read: ["player", "BAD_PLAYER"] },
];

// The bad row: the good row's values with one column replaced.
function badRow(c: Case): string {
  const base: Record<Table, Record<string, string>> = {
    games: { snowflake: "'200'", name: "'Tom Müller Open'" },
    players: { snowflake: "'200'", name: "'Tom Müller'" },
    rosters: { snowflake: "'200'", name: "'Night crew'" },
    scores: { snowflake: "'200'", player: "'1'", game: "'2'", unit: "'points'", amount: "3" },
  };
  const columns = { ...base[c.table], [c.column]: c.value };
  return `insert into ${c.table} (${Object.keys(columns).join(", ")}) values (${Object.values(columns).join(", ")})`;
}

const LISTS = {
  games: async () => (await useGameStore.getState().fetchGames(), useGameStore.getState()),
  players: async () => (await usePlayerStore.getState().fetchPlayers(), usePlayerStore.getState()),
  rosters: async () => (await useRosterStore.getState().fetchRosters(), useRosterStore.getState()),
  scores: async () => (await useScoreStore.getState().fetchScores(), useScoreStore.getState()),
};

type Row = Record<string, unknown> & { snowflake: string; damaged?: { path: string; problem: string }[] };

async function list(table: Table): Promise<{ rows: Row[]; error: string | null }> {
  const state = (await LISTS[table]()) as unknown as Record<string, unknown> & { error: string | null };
  return { rows: state[table] as Row[], error: state.error };
}

describe("stored values that do not fit their field", () => {
  const page = usePage();
  const select = async (query: string) =>
    (await page.host().invoke("plugin:sql|select", { db: "sqlite:scorin.db", query, values: [] }, "main")) as Record<string, unknown>[];

  it.each(CASES)("$table $column = $value: listed with the fallback and its damage, the good row untouched", async (c) => {
    await page.host().sql(GOOD_SQL[c.table]);
    const { rows: [good] } = await list(c.table);
    await page.host().sql(badRow(c));
    const { rows, error } = await list(c.table);
    expect(error).toBeNull();
    expect(rows).toHaveLength(2);
    expect(rows.find((r) => r.snowflake === "100")).toEqual(good);
    expect(good!.damaged).toBeUndefined();
    const bad = rows.find((r) => r.snowflake === "200")!;
    expect(bad[c.read[0]]).toEqual(c.read[1]);
    expect(bad.damaged?.map(({ path, problem }) => ({ path, problem }))).toContainEqual({ path: c.path, problem: c.problem });
  });

  it("editing another field leaves the damaged values stored as they were", async () => {
    await page.host().sql(
      `insert into games (snowflake, name, data) values ('1', 'Pinball', '{"colors":{"background":5,"text":"#ffffff"}}');` +
        `insert into players (snowflake, name, data) values ('2', 'Ann', '{oops')`,
    );
    await useGameStore.getState().fetchGames();
    const pinball = useGameStore.getState().games[0]!;
    // As the layout editor saves: its own record, the colours laid over the stored ones.
    await useGameStore.getState().editGame({
      id: pinball.id, snowflake: pinball.snowflake, name: pinball.name, description: pinball.description, roster: pinball.roster,
      data: { colors: { ...pinball.data!.colors, tableRow: "#112233" } },
    });
    await usePlayerStore.getState().fetchPlayers();
    const ann = usePlayerStore.getState().players[0]!;
    await usePlayerStore.getState().editPlayer({ ...ann, name: "Maximilian Alexander von Hohenberg-Schillingsfürst" });
    expect(useGameStore.getState().error).toBeNull();
    expect(usePlayerStore.getState().error).toBeNull();

    expect(await select("select data from games")).toEqual([{ data: '{"colors":{"text":"#ffffff","tableRow":"#112233","background":5}}' }]);
    expect(await select("select name, data from players")).toEqual([
      { name: "Maximilian Alexander von Hohenberg-Schillingsfürst", data: "{oops" },
    ]);
  });

  it("a reset writes that field's default through the store and the record reads clean; other damage stays", async () => {
    await page.host().sql(
      `insert into games (snowflake, name, data) values ('1', 'Pinball', '{"colors":{"background":5,"text":{"x":1}}}');` +
        `insert into rosters (snowflake, name, allow, deny) values ('3', 'Crew', '"Ann"', '["9"]')`,
    );
    await useGameStore.getState().fetchGames();
    const pinball = useGameStore.getState().games[0]!;
    useExperienceStore.getState().setExpSelected({ game: pinball });
    const background = pinball.damaged!.find((d) => d.path === "data.colors.background")!;
    expect(await resetDamage("game", pinball, background)).toBeNull();
    expect(await select("select data from games")).toEqual([{ data: '{"colors":{"text":{"x":1}}}' }]);
    const fresh = useGameStore.getState().games[0]!;
    expect(fresh.damaged?.map((d) => d.path)).toEqual(["data.colors.text"]);
    expect(useExperienceStore.getState().experience.selected).toEqual({ game: fresh });

    await useRosterStore.getState().fetchRosters();
    const crew = useRosterStore.getState().rosters[0]!;
    expect(await resetDamage("roster", crew, crew.damaged![0]!)).toBeNull();
    expect(await select("select allow, deny from rosters")).toEqual([{ allow: "[]", deny: '["9"]' }]);
    expect(useRosterStore.getState().rosters[0]).toMatchObject({ allow: [], deny: ["9"] });
    expect(useRosterStore.getState().rosters[0]!.damaged).toBeUndefined();
  });

  it("a name that is not UTF-8 is shown and marked, and kept as stored until the operator renames it", async () => {
    await page.host().sql(`insert into players (snowflake, name, data) values ('2', ${INVALID_UTF8}, '{"bio":"Night owl"}')`);
    await usePlayerStore.getState().fetchPlayers();
    const player = usePlayerStore.getState().players[0]!;
    expect(player).toMatchObject({ name: SHOWN_UTF8, data: { bio: "Night owl" } });
    expect(player.damaged).toEqual([expect.objectContaining({ path: "name", problem: UNDECODED, resettable: false })]);
    // Another edit leaves the stored bytes alone.
    await usePlayerStore.getState().editPlayer({ ...player, data: { bio: "Early bird" } });
    expect(await select("select hex(name) as name from players")).toEqual([{ name: "C328FF" }]);
    await usePlayerStore.getState().editPlayer({ ...player, name: "Ève Lâm" });
    await usePlayerStore.getState().fetchPlayers();
    expect(usePlayerStore.getState().players[0]).toMatchObject({ name: "Ève Lâm" });
    expect(usePlayerStore.getState().players[0]!.damaged).toBeUndefined();
  });
});

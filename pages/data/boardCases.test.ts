import { describe, expect, it } from "vitest";
import TABLE from "../../tests/board_cases.json?raw";
import { usePage } from "../test/page";
import { loadDisplayBoard } from "./displayBoard";
import { useGameStore } from "./games";
import { boardRequest, rankHighScores } from "./ranking";
import { useScoreStore } from "./scores";

// The table of boards the host's tests draw too, here as a display window draws them: the game read
// as its window reads it, the board statement under the game's own rule, the row count and title.

interface Case {
  name: string;
  data: string | null;
  roster?: { allow: string | null; deny: string | null } | "missing";
  sql?: string[];
  title?: string;
  rows: string[];
}
const { players, scores, cases } = JSON.parse(TABLE) as { players: [string, string][]; scores: [string, number][]; cases: Case[] };

describe("board statement, shared cases", () => {
  const page = usePage();
  const sql = (query: string, values: unknown[] = []) => page.host().sql(query, values);

  it.each(cases.map((c) => [c.name, c] as const))("%s", async (_, c) => {
    for (const [snowflake, name] of players) await sql("insert into players (snowflake, name) values (?, ?)", [snowflake, name]);
    if (c.roster && c.roster !== "missing") {
      await sql("insert into rosters (snowflake, name, allow, deny) values ('r', 'Regulars', ?, ?)", [c.roster.allow, c.roster.deny]);
    }
    await sql("insert into games (snowflake, name, data, roster) values ('g', 'Pinball', ?, ?)", [c.data, c.roster ? "r" : null]);
    for (const [index, [player, amount]] of scores.entries()) {
      await sql("insert into scores (snowflake, player, game, unit, amount) values (?, ?, 'g', 'points', ?)", [`s${index}`, player, amount]);
    }
    for (const statement of c.sql ?? []) await sql(statement);

    await loadDisplayBoard("g");
    const [record] = useGameStore.getState().games;
    await useScoreStore.getState().fetchBoard("g", null, boardRequest(record).limit);
    const rows = useScoreStore.getState().boards.g!.rows;
    expect(rows.map((row) => `${row.position}. ${row.name} ${row.amount}`)).toEqual(c.rows);
    const drawn = rankHighScores("g");
    expect(drawn.entries.map((entry) => entry.player)).toEqual(rows.map((row) => row.name));
    if (c.title !== undefined) expect(drawn.title).toBe(c.title);
  });
});

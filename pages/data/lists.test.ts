import { describe, expect, it } from "vitest";
import { usePage } from "../test/page";
import { useGameStore } from "./games";
import { usePlayerStore } from "./players";
import { useRosterStore } from "./rosters";

// A season past a thousand records: every list holds all of them, the last name included.
const ROWS = 1200;
const seed = (table: string) =>
  `with recursive n(i) as (select 1 union all select i + 1 from n where i < ${ROWS}) ` +
  `insert into ${table} (snowflake, name) select i, 'Łukasz ' || substr('0000' || i, -4) from n`;

describe("whole lists", () => {
  const page = usePage();

  it.each([
    ["games", async () => (await useGameStore.getState().fetchGames(), useGameStore.getState().games)],
    ["players", async () => (await usePlayerStore.getState().fetchPlayers(), usePlayerStore.getState().players)],
    ["rosters", async () => (await useRosterStore.getState().fetchRosters(), useRosterStore.getState().rosters)],
  ] as const)(`%s: every one of ${ROWS} rows, in name order`, async (table, fetch) => {
    await page.host().sql(seed(table));
    const names = (await fetch()).map((record) => record.name);
    expect(names).toHaveLength(ROWS);
    expect(names[0]).toBe("Łukasz 0001");
    expect(names.at(-1)).toBe(`Łukasz ${ROWS}`);
  });
});

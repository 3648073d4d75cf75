import { describe, expect, it, vi } from "vitest";
import { usePage } from "../test/page";
import { openBoard } from "./changes";
import { loadDisplayBoard, reloadShownGames } from "./displayBoard";
import { useGameStore } from "./games";
import { DATABASE_URL } from "./gateway";

const GAME = "160000000041943040";
const sql = (query: string, values: unknown[] = []) => window.shell.invoke("plugin:sql|execute", { db: DATABASE_URL, query, values });

// A thousand games, as a season's file holds them; the display's game among them.
async function seed() {
  await sql(
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)
     INSERT INTO games (snowflake, name, data) SELECT CAST(160000000000000000 + i * 4194304 AS TEXT), printf('Bench Game %04d', i), '{}' FROM n`,
  );
}

describe("a display window's board", () => {
  usePage();

  it("loads its game alone, by snowflake, and again when asked for the games on screen", async () => {
    await seed();
    await loadDisplayBoard(GAME);
    expect(useGameStore.getState().games.map((g) => [g.snowflake, g.name])).toEqual([[GAME, "Bench Game 0010"]]);
    await sql("update games set name = 'Çağla Yılmaz Cup' where snowflake = ?", [GAME]);
    const close = openBoard(GAME);
    await reloadShownGames();
    close();
    expect(useGameStore.getState().games.map((g) => g.name)).toEqual(["Çağla Yılmaz Cup"]);
  });

  it.each([
    ["a game not in the file", "132633958809600000"],
    ["no game", ""],
  ])("%s leaves the store empty: the board reads \"Table not found\"", async (_, game) => {
    await seed();
    await loadDisplayBoard(game);
    expect(useGameStore.getState().games).toEqual([]);
  });

  it("a failing load keeps the game it had", async () => {
    await seed();
    await loadDisplayBoard(GAME);
    await sql("drop table games");
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    await loadDisplayBoard(GAME);
    expect(errors.mock.calls.map((c) => c[0])).toContain("Failed to load the board:");
    expect(useGameStore.getState().games.map((g) => g.snowflake)).toEqual([GAME]);
    errors.mockRestore();
  });
});

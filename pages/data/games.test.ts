import { afterEach, describe, expect, it, vi } from "vitest";
import { usePage } from "../test/page";
import { SQL_TIMESTAMP, loadingTrail, recordPage } from "../test/record";
import { GameService, useGameStore } from "./games";

const store = () => useGameStore.getState();

afterEach(() => {
  vi.restoreAllMocks();
});

describe("games", () => {
  const page = usePage();

  it("creates a game and reads it back with the declared fields", async () => {
    const trail = loadingTrail(useGameStore);
    const game = await store().createGame({
      name: "Pinball",
      description: "Silver ball",
      data: { colors: { background: "#123456" } },
    } as Parameters<typeof GameService.addGame>[0]);
    expect(Object.keys(game)).toEqual(["id", "snowflake", "name", "description", "data", "roster", "created_at", "updated_at"]);
    expect(game).toMatchObject({ name: "Pinball", description: "Silver ball", roster: null, data: { category: "table", units: ["score"] } });
    expect(game.snowflake).toMatch(/^\d{18,}$/);
    expect(game.created_at).toMatch(SQL_TIMESTAMP);
    expect(game.updated_at).toBe(game.created_at);
    expect(store()).toMatchObject({ games: [game], loading: false, error: null });
    expect(trail).toEqual([false, true, false]);
  });

  it("lists games in byte order of their names", async () => {
    await page.host().sql(
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 1000) " +
        "insert into games (snowflake, name) select i, 'm' || substr('000' || i, -4) from n",
    );
    await store().createGame({ name: "apple" });
    await store().createGame({ name: "Zebra" });
    await store().fetchGames();
    const names = store().games.map((g) => g.name);
    expect(names.slice(0, 3)).toEqual(["Zebra", "apple", "m0001"]);
    expect(store().error).toBeNull();
  });

  it("narrows the list to one game with fetchGame", async () => {
    const first = await store().createGame({ name: "First" });
    await store().createGame({ name: "Second" });
    await store().fetchGame(first.id);
    expect(store().games).toEqual([first]);
    await store().fetchGame(999);
    expect(store().games).toEqual([]);
  });

  it("reads a game whose data is NULL with data null", async () => {
    await page.host().sql("insert into games (snowflake, name) values ('1', 'Bare')");
    await store().fetchGames();
    expect(store().games[0]).toMatchObject({ name: "Bare", data: null, description: null, roster: null });
  });

  it("updates name, description, data and roster and stamps updated_at in ISO form", async () => {
    const game = await store().createGame({ name: "Pinball", description: "old" });
    const data = { category: "table", colors: { background: "#000000" }, displays: [{ title: "Top", rows: "5" }] };
    const before = Date.now();
    const updated = await GameService.updateGame({ ...game, name: "Pinball II", data, roster: "123", snowflake: "changed" });
    expect(updated).toMatchObject({ id: game.id, snowflake: game.snowflake, name: "Pinball II", description: "old", data, roster: "123" });
    expect(updated.created_at).toBe(game.created_at);
    expect(updated.updated_at).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(Date.parse(updated.updated_at!)).toBeGreaterThanOrEqual(before - 1);

    // An absent description keeps the stored one; null writes NULL.
    const kept = await GameService.updateGame({ id: game.id, name: "Pinball II" });
    expect(kept.description).toBe("old");
    const cleared = await GameService.updateGame({ id: game.id, name: "Pinball II", description: null, data: null });
    expect(cleared).toMatchObject({ description: null, data: null });
  });

  it("editGame leaves the list as it was", async () => {
    const game = await store().createGame({ name: "Pinball" });
    await store().editGame({ ...game, name: "Renamed" });
    expect(store()).toMatchObject({ games: [game], error: null, loading: false });
  });

  it("editGame of a game deleted meanwhile records the failure without passing it on", async () => {
    const game = await store().createGame({ name: "Pinball" });
    await GameService.deleteGame(game);
    const record = recordPage();
    await expect(store().editGame(game)).resolves.toBeUndefined();
    expect(store()).toMatchObject({ error: "Failed to process game", loading: false, games: [game] });
    expect(record.logs("error").map(([first]) => first)).toEqual(["Detailed error in updateGame:", "Failed to edit game:"]);
    expect(record.logs("error", "Detailed error in updateGame:")[0]![1]).toMatchObject({
      errorMessage: "Failed to update game - no result returned",
      errorStack: expect.any(String),
      gameId: game.id,
      gameData: game,
    });
  });

  it("deletes a game and reads the deleted row back", async () => {
    const game = await store().createGame({ name: "Pinball" });
    expect(await GameService.deleteGame(game)).toEqual([game]);
    expect(await GameService.deleteGame({})).toEqual([]);
    await store().deleteGame(game);
    expect(store()).toMatchObject({ games: [game], error: null });
    expect(await GameService.getGame(game.id)).toEqual([]);
  });

  it("createGame without a name fails with the service's text and passes it on", async () => {
    const record = recordPage();
    await expect(store().createGame({})).rejects.toThrow("Failed to process game");
    expect(store()).toMatchObject({ error: "Failed to process game", loading: false, games: [] });
    expect(record.logs("error").map(([first]) => first)).toEqual(["SQL Error:", "Error in addGame:", "Failed to create game:"]);
  });

  describe("with the table gone", () => {
    it("every operation ends with its message and loading off", async () => {
      const game = await store().createGame({ name: "Pinball" });
      await page.host().sql("drop table games");
      const record = recordPage();

      await expect(store().createGame({ name: "Again" })).rejects.toThrow("Failed to process game");
      expect(store()).toMatchObject({ error: "Failed to process game", loading: false });

      await store().fetchGame(game.id);
      expect(store()).toMatchObject({ error: "Failed to fetch game", games: [game], loading: false });

      await store().deleteGame(game);
      expect(store()).toMatchObject({ error: "Failed to delete game", games: [game], loading: false });

      await store().fetchGames();
      expect(store()).toMatchObject({ error: "Failed to fetch games", games: [], loading: false });
      expect(record.logs("error").map(([first]) => first)).toContain("Error in getGames:");
    });
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";
import { usePage } from "../test/page";
import { SQL_TIMESTAMP, recordPage } from "../test/record";
import { PlayerService, usePlayerStore } from "./players";
import { ScoreService } from "./scores";

const store = () => usePlayerStore.getState();

afterEach(() => {
  vi.restoreAllMocks();
});

describe("players", () => {
  const page = usePage();

  it("creates a player and reads it back with an empty bio", async () => {
    const player = await store().createPlayer({ name: "Ann", data: { bio: "ignored" } } as { name: string });
    expect(Object.keys(player)).toEqual(["id", "snowflake", "name", "data", "created_at", "updated_at"]);
    expect(player).toMatchObject({ name: "Ann", data: { bio: "" } });
    expect(player.created_at).toMatch(SQL_TIMESTAMP);
    expect(player.updated_at).toBe(player.created_at);
    expect(store()).toMatchObject({ players: [player], loading: false, error: null });
  });

  it("lists players in byte order and narrows with fetchPlayer", async () => {
    const bob = await store().createPlayer({ name: "bob" });
    await store().createPlayer({ name: "Zed" });
    await store().createPlayer({ name: "Amy" });
    await store().fetchPlayers();
    expect(store().players.map((p) => p.name)).toEqual(["Amy", "Zed", "bob"]);
    await store().fetchPlayer(bob.id);
    expect(store().players).toEqual([bob]);
  });

  it("updatePlayer writes what the record carries, timestamps as given, and reads the row back", async () => {
    const ann = await store().createPlayer({ name: "Ann" });
    const record = recordPage();
    const rows = await PlayerService.updatePlayer({ ...ann, name: "Anna", avatar: "<svg/>" } as typeof ann);
    expect(rows).toEqual([{ ...ann, name: "Anna" }]);
    expect(record.sent()).toEqual(["plugin:sql|select"]);
    const stamped = await PlayerService.updatePlayer({ id: ann.id, updated_at: "2030-01-01 00:00:00" });
    expect(stamped).toEqual([{ ...ann, name: "Anna", updated_at: "2030-01-01 00:00:00" }]);
  });

  it("updatePlayer and deletePlayer without an id change nothing", async () => {
    const ann = await store().createPlayer({ name: "Ann" });
    expect(await PlayerService.updatePlayer({ name: "Nobody" })).toEqual([]);
    expect(await PlayerService.deletePlayer({})).toEqual([]);
    expect(await PlayerService.getPlayer(ann.id)).toEqual([ann]);
  });

  it("editPlayer and deletePlayer leave the list until the next fetch", async () => {
    const ann = await store().createPlayer({ name: "Ann" });
    await store().editPlayer({ ...ann, name: "Anna" });
    await store().deletePlayer(ann);
    expect(store()).toMatchObject({ players: [ann], error: null, loading: false });
    await store().fetchPlayers();
    expect(store().players).toEqual([]);
  });

  it("deleting a player keeps their scores and returns the deleted row", async () => {
    const ann = await store().createPlayer({ name: "Ann" });
    await ScoreService.addScore({ game: "132633958809604096", player: ann.snowflake, units: "score", amount: 5 });
    expect(await PlayerService.deletePlayer(ann)).toEqual([ann]);
    expect(await ScoreService.getScores(10)).toHaveLength(1);
  });

  it("records failures with their fallback texts and passes on only create's", async () => {
    const ann = await store().createPlayer({ name: "Ann" });
    await expect(store().createPlayer({})).rejects.toThrow("Failed to process player");
    expect(store().error).toBe("Failed to process player");
    await page.host().sql("drop table players");
    const record = recordPage();
    await store().editPlayer(ann);
    expect(store()).toMatchObject({ error: "Failed to edit player", loading: false });
    await store().deletePlayer(ann);
    expect(store()).toMatchObject({ error: "Failed to delete player", loading: false });
    await store().fetchPlayer(ann.id);
    expect(store()).toMatchObject({ error: "Failed to fetch player", players: [ann] });
    await store().fetchPlayers();
    expect(store()).toMatchObject({ error: "Failed to fetch players", players: [], loading: false });
    expect(record.logs("error").map(([first]) => first)).toEqual([
      "SQL Error:", "Failed to edit player:",
      "SQL Error:", "Failed to delete player:",
      "SQL Error:", "Failed to fetch player:",
      "SQL Error:", "Error in getPlayers:", "Failed to fetch players:",
    ]);
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installShell, resetStores, usePage } from "../test/page";
import { BridgeHost } from "../test/bridgeHost";
import { startDatabase } from "./gateway";
import { useGameStore } from "./games";
import { PlayerService } from "./players";
import { ScoreService } from "./scores";
import {
  exportBoard,
  exportHistory,
  exportPlayers,
  importPlayers,
  importScores,
  nameKey,
  namesFromCsv,
  namesFromLines,
  planPlayerImport,
  planScoreImport,
} from "./transfer";

beforeEach(() => {
  // The gateway logs every reply; thousands of rows would bury a failure.
  vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

const count = async (table: string) =>
  ((await window.shell.invoke("plugin:sql|select", {
    db: "sqlite:scorin.db",
    query: `select count(*) as n from ${table}`,
    values: [],
  })) as { n: number }[])[0]!.n;

async function seedGame(name = "Pinball") {
  return useGameStore.getState().createGame({ name, description: "" });
}

describe("import and export", () => {
  const page = usePage();

  it("matches names ignoring case and accents", () => {
    expect(nameKey("ÈVE dubois")).toBe(nameKey("Eve Dubois"));
    expect(nameKey("Łukasz Nowak")).toBe(nameKey("lukasz nowak"));
    expect(nameKey("Çağla Yılmaz")).toBe(nameKey("cagla yilmaz"));
    expect(nameKey("Tom Müller")).not.toBe(nameKey("Tom Muller Jr"));
  });

  it("previews pasted names: to add, already present, refused with the reason; writes only on confirmation", async () => {
    await PlayerService.addPlayer({ name: "Ève Dubois" });
    const plan = await planPlayerImport(
      namesFromLines("eve DUBOIS\nŁukasz Nowak\nAl\n\nMaximilian Alexander von Hohenberg-Schillingsfürst\nlukasz nowak\n"),
    );
    expect(plan).toEqual({
      add: [
        { name: "Łukasz Nowak", line: 2 },
        { name: "Maximilian Alexander von Hohenberg-Schillingsfürst", line: 5 },
      ],
      present: [
        { name: "eve DUBOIS", line: 1, as: "Ève Dubois" },
        { name: "lukasz nowak", line: 6, as: "Łukasz Nowak" },
      ],
      refused: [{ name: "Al", line: 3, reason: "Please supply a player name." }],
    });
    expect(await count("players")).toBe(1);
    expect(await importPlayers(plan)).toBe(2);
    expect((await PlayerService.getPlayers(10)).map((p) => p.name)).toEqual([
      "Maximilian Alexander von Hohenberg-Schillingsfürst",
      "Ève Dubois",
      "Łukasz Nowak",
    ]);
  });

  it("reads a players file by its Name column, quotes, commas and line breaks included", async () => {
    const names = namesFromCsv('\uFEFFCreated,Name\r\n2024-01-01,"Müller, Tom"\r\n,"Two\nLines"\r\n\r\n,Çağla Yılmaz\r\n');
    expect(names).toEqual([
      { name: "Müller, Tom", line: 2 },
      { name: "Two\nLines", line: 3 },
      { name: "Çağla Yılmaz", line: 6 },
    ]);
  });

  it("imports 10 000 players in one transaction", async () => {
    const lines = Array.from({ length: 10_000 }, (_, i) => `Player ${String(i).padStart(5, "0")}`).join("\n");
    const plan = await planPlayerImport(namesFromLines(lines));
    expect(plan.add).toHaveLength(10_000);
    const sent: string[] = [];
    const inner = window.shell.invoke;
    window.shell = { ...window.shell, invoke: (name, args) => (sent.push(name), inner(name, args)) };
    await importPlayers(plan);
    expect(sent).toEqual(["plugin:sql|execute"]);
    expect(await count("players")).toBe(10_000);
  }, 120_000);

  it("an import that fails part way keeps nothing", async () => {
    const plan = await planPlayerImport(namesFromLines("Ada Lovelace\nGrace Hopper"));
    // A missing name breaks the NOT NULL rule in the second statement, after the first wrote 500 rows.
    plan.add.push(...Array.from({ length: 600 }, (_, i) => ({ name: `Extra ${i}`, line: 3 + i })));
    plan.add.push({ name: null as unknown as string, line: 700 });
    await expect(importPlayers(plan)).rejects.toBeDefined();
    expect(await count("players")).toBe(0);
  });

  it("previews a scores file: rows, unknown names offered, bad rows with line and reason", async () => {
    const game = await seedGame();
    await PlayerService.addPlayer({ name: "Ève Dubois" });
    const text =
      "Player,Amount,Time\n" +
      "eve dubois,1200,2025-03-01 20:15:00\n" +
      "Tom Müller,900,\n" +
      "Tom Müller,950,2025-03-01T21:00:00+01:00\n" +
      ",5,\n" +
      "Al,12,\n" +
      "Łukasz Nowak,-3,\n" +
      "Łukasz Nowak,1.5,\n" +
      "Łukasz Nowak,70,yesterday\n";
    const plan = await planScoreImport(text);
    expect(plan.rows.map((r) => [r.line, r.player, r.amount, r.time, r.snowflake !== null])).toEqual([
      [2, "eve dubois", 1200, "2025-03-01 20:15:00", true],
      [3, "Tom Müller", 900, null, false],
      [4, "Tom Müller", 950, "2025-03-01 20:00:00", false],
    ]);
    expect(plan.unknown).toEqual([{ name: "Tom Müller", line: 3 }]);
    expect(plan.bad).toEqual([
      { line: 5, reason: "no player name" },
      { line: 6, reason: 'player "Al": Please supply a player name.' },
      { line: 7, reason: 'amount "-3" is not a whole number of at least 1' },
      { line: 8, reason: 'amount "1.5" is not a whole number of at least 1' },
      { line: 9, reason: 'time "yesterday" is not a date and time' },
    ]);
    expect(await count("scores")).toBe(0);

    // Declining to create the unknown name leaves its rows out.
    expect(await importScores(game.snowflake, plan, false)).toEqual({ scores: 1, players: 0 });
    expect(await importScores(game.snowflake, plan, true)).toEqual({ scores: 3, players: 1 });
    expect(await count("scores")).toBe(4);
    expect(await count("players")).toBe(2);
  });

  it("refuses a scores file without Player and Amount columns", async () => {
    expect((await planScoreImport("Who,How many\nAda Lovelace,3\n")).bad).toEqual([
      { line: 1, reason: 'the header row must name a "Player" and an "Amount" column' },
    ]);
  });

  it("round trip: a board and a history exported, then imported into an empty database, give the same board", async () => {
    const game = await seedGame("Space Pinball");
    const names = ["Ève Dubois", 'Tom "The Tank" Müller', "Hohenberg, Maximilian", "Two\nLines", "Çağla Yılmaz"];
    const made = [];
    for (const name of names) made.push(await PlayerService.addPlayer({ name }));
    for (let i = 0; i < 40; i++) {
      await ScoreService.addScore({ game: game.snowflake, player: made[i % 5]!.snowflake, units: "Score", amount: 100 + ((i * 37) % 91) });
    }
    const board = await exportBoard(game.snowflake);
    const history = await exportHistory(game.snowflake);
    const players = await exportPlayers();
    expect(board.text.split("\r\n")[0]).toBe("Rank,Player,Amount");
    expect(players.text).toContain('"Two\nLines"');

    for (const source of [board, history]) {
      // A fresh, empty database.
      await page.host().stop();
      const host = BridgeHost.start();
      installShell(host);
      resetStores();
      await startDatabase();
      const fresh = await seedGame("Space Pinball");
      const plan = await planScoreImport(source.text);
      expect(plan.bad).toEqual([]);
      await importScores(fresh.snowflake, plan, true);
      expect((await exportBoard(fresh.snowflake)).text).toBe(board.text);
      await host.stop();
    }
  }, 120_000);
});

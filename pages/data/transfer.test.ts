import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installShell, resetStores, usePage } from "../test/page";
import { BridgeHost } from "../test/bridgeHost";
import { toCsv } from "./csv";
import { startDatabase } from "./gateway";
import { useGameStore } from "./games";
import { PlayerService } from "./players";
import { ScoreService } from "./scores";
import {
  exportBoard,
  exportHistory,
  exportPlayers,
  FileRefused,
  ImportCancelled,
  importPlayers,
  importScores,
  nameKey,
  planPlayerImport,
  planScoreImport,
  BATCH,
  SHOWN,
  type ScoreImportPlan,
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

const select = (query: string) =>
  window.shell.invoke("plugin:sql|select", { db: "sqlite:scorin.db", query, values: [] }) as Promise<Record<string, unknown>[]>;

async function seedGame(name = "Pinball") {
  return useGameStore.getState().createGame({ name, description: "" });
}

/** Every command the page sends from now on, with its arguments. */
function recordSent(): { name: string; args: Record<string, unknown> }[] {
  const sent: { name: string; args: Record<string, unknown> }[] = [];
  const inner = window.shell.invoke;
  window.shell = { ...window.shell, invoke: (name, args) => (sent.push({ name, args: args as Record<string, unknown> }), inner(name, args)) };
  return sent;
}

const LONG = "Maximilian Alexander von Hohenberg-Schillingsfürst"; // 50 characters

describe("import and export", () => {
  const page = usePage();

  it("matches names ignoring case and accents", () => {
    expect(nameKey("ÈVE dubois")).toBe(nameKey("Eve Dubois"));
    expect(nameKey("Łukasz Nowak")).toBe(nameKey("lukasz nowak"));
    expect(nameKey("Çağla Yılmaz")).toBe(nameKey("cagla yilmaz"));
    expect(nameKey("Tom Müller")).not.toBe(nameKey("Tom Muller Jr"));
  });

  it("previews pasted names: to add, already present, refused with the reason; writes only on confirmation", async () => {
    expect(LONG).toHaveLength(50);
    await PlayerService.addPlayer({ name: "Ève Dubois" });
    const plan = await planPlayerImport({ lines: `eve DUBOIS\nŁukasz Nowak\nAl\n\n${LONG}\nlukasz nowak\nZoë\u0007Kent\n` });
    expect(plan).toEqual({
      add: ["Łukasz Nowak", LONG],
      present: {
        count: 2,
        first: [
          { name: "eve DUBOIS", line: 1, as: "Ève Dubois" },
          { name: "lukasz nowak", line: 6, as: "Łukasz Nowak" },
        ],
      },
      refused: {
        count: 2,
        first: [
          { line: 3, reason: "“Al”: Please supply a player name." },
          { line: 7, reason: "“Zoë\u0007Kent”: a name cannot hold a control character" },
        ],
      },
    });
    expect(await count("players")).toBe(1);
    expect(await importPlayers(plan)).toBe(2);
    expect((await PlayerService.getPlayers(10)).map((p) => p.name)).toEqual([LONG, "Ève Dubois", "Łukasz Nowak"]);
  });

  it("reads a players file by its Name column; refuses rows of another shape and names with line breaks", async () => {
    const plan = await planPlayerImport({
      csv: '\uFEFFCreated,Name\r\n2024-01-01,"Müller, Tom"\r\n,"Two\nLines"\r\n\r\n,Çağla Yılmaz\r\n,Zoë Kent,12\r\nÈve Dubois\r\n',
    });
    expect(plan.add).toEqual(["Müller, Tom", "Çağla Yılmaz"]);
    expect(plan.refused).toEqual({
      count: 3,
      first: [
        { line: 3, reason: "“Two\nLines”: a name cannot hold a line break" },
        { line: 7, reason: "3 fields where the header has 2 (a comma inside a name or an amount needs the field in quotes)" },
        { line: 8, reason: "1 field where the header has 2" },
      ],
    });
  });

  it.each([
    ["an empty file", { csv: "" }, "The file is empty: there is nothing to import."],
    ["a file of blank lines", { csv: "\uFEFF\r\n  \r\n" }, "The file is empty: there is nothing to import."],
    ["a header and nothing else", { csv: "Name\r\n" }, "The file has only its header row (“Name”): there are no rows to import."],
    [
      "no Name or Player column",
      { csv: "Ève Dubois\r\nŁukasz Nowak\r\n" },
      "Line 1: the header row has no “Name” or “Player” column. To add names without a header, paste them one a line.",
    ],
  ])("says why a players file is refused: %s", async (_, source, message) => {
    await expect(planPlayerImport(source)).rejects.toThrow(new FileRefused(message));
  });

  it("takes pasted lines without a header, the first line included", async () => {
    expect((await planPlayerImport({ lines: "Ève Dubois\nŁukasz Nowak" })).add).toEqual(["Ève Dubois", "Łukasz Nowak"]);
  });

  it("an import that fails part way keeps nothing", async () => {
    const plan = await planPlayerImport({ lines: "Ada Lovelace\nGrace Hopper" });
    // A missing name breaks the NOT NULL rule in the third statement, after the first two wrote 1000 rows.
    plan.add.push(...Array.from({ length: 1000 }, (_, i) => `Extra ${i}`), null as unknown as string);
    await expect(importPlayers(plan)).rejects.toMatch(/NOT NULL/);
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
      "Łukasz Nowak,0.5,\n" +
      "Łukasz Nowak,70,yesterday\n" +
      "Zoë Kent,12,500\n" +
      '"Zoë Kent","12,500",\n' +
      "Zoë Kent,12 500,\n" +
      `"${LONG}",1.5,\n`;
    const plan = await planScoreImport(text);
    expect(plan.first.map((r) => [r.line, r.player, r.amount, r.time])).toEqual([
      [2, "eve dubois", 1200, "2025-03-01 20:15:00"],
      [3, "Tom Müller", 900, null],
      [4, "Tom Müller", 950, "2025-03-01 20:00:00"],
      [11, "Zoë Kent", 12500, null],
      [12, "Zoë Kent", 12500, null],
      // Read as the score entry reads it.
      [13, LONG, 1.5, null],
    ]);
    expect(plan.unknown).toEqual({
      count: 3,
      first: [
        { name: "Tom Müller", line: 3 },
        { name: "Zoë Kent", line: 11 },
        { name: LONG, line: 13 },
      ],
    });
    expect(plan.unknownRows).toBe(5);
    expect(plan.bad).toEqual({
      count: 6,
      first: [
        { line: 5, reason: "no player name" },
        { line: 6, reason: "player “Al”: Please supply a player name." },
        { line: 7, reason: "amount “-3” is not a number of at least 1" },
        { line: 8, reason: "amount “0.5” is not a number of at least 1" },
        { line: 9, reason: "time “yesterday” is not a date and time" },
        { line: 10, reason: "time “500” is not a date and time" },
      ],
    });
    expect(await count("scores")).toBe(0);

    // Declining to create the unknown names leaves their rows out.
    expect(await importScores(game.snowflake, plan, false)).toEqual({ scores: 1, players: 0 });
    expect(await importScores(game.snowflake, plan, true)).toEqual({ scores: 6, players: 3 });
    expect(await count("scores")).toBe(7);
    expect(await select("select p.name, s.amount from scores s join players p on p.snowflake = s.player order by s.id")).toEqual([
      { name: "Ève Dubois", amount: 1200 },
      { name: "Ève Dubois", amount: 1200 },
      { name: "Tom Müller", amount: 900 },
      { name: "Tom Müller", amount: 950 },
      { name: "Zoë Kent", amount: 12500 },
      { name: "Zoë Kent", amount: 12500 },
      { name: LONG, amount: 1.5 },
    ]);
  });

  it("refuses a row with more or fewer fields than the header rather than reading a part of it", async () => {
    const plan = await planScoreImport('Player,Amount\r\nZoë Kent,12,500\r\nÈve Dubois\r\n"Zoë Kent","12,500"\r\n');
    expect(plan.bad.first).toEqual([
      { line: 2, reason: "3 fields where the header has 2 (a comma inside a name or an amount needs the field in quotes)" },
      { line: 3, reason: "1 field where the header has 2" },
    ]);
    expect(plan.first).toEqual([{ line: 4, player: "Zoë Kent", amount: 12500, time: null }]);
  });

  it.each([
    ["no Player and Amount columns", "Who,How many\nAda Lovelace,3\n", "Line 1: the header row must name a “Player” and an “Amount” column."],
    ["an empty file", "\uFEFF", "The file is empty: there is nothing to import."],
    ["a header and nothing else", "Player,Amount\r\n\r\n", "The file has only its header row (“Player,Amount”): there are no rows to import."],
  ])("says why a scores file is refused: %s", async (_, text, message) => {
    await expect(planScoreImport(text)).rejects.toThrow(new FileRefused(message));
  });

  it("a name a spreadsheet would run comes back as it was, and the exports start with a byte-order mark", async () => {
    const game = await seedGame("Space Pinball");
    const names = ['=HYPERLINK("http://x","y")', "+1+1 Zoë", "-Ève-", "@SUM(A1)", "Çağla Yılmaz"];
    for (const [i, name] of names.entries()) {
      const player = await PlayerService.addPlayer({ name });
      await ScoreService.addScore({ game: game.snowflake, player: player.snowflake, units: "Score", amount: 100 + i });
    }
    const history = await exportHistory(game.snowflake);
    const players = await exportPlayers();
    for (const file of [history, players, await exportBoard(game.snowflake)]) expect(file.text.charCodeAt(0)).toBe(0xfeff);
    expect(history.text.startsWith("\uFEFFPlayer,Amount,Unit,Time\r\n")).toBe(true);
    expect(history.text).toContain(`"'=HYPERLINK(""http://x"",""y"")",100,Score,`);
    expect(players.text).toContain(`"'@SUM(A1)",`);
    expect((await exportBoard(game.snowflake, false)).text.startsWith("Rank,Player,Amount\r\n")).toBe(true);

    await page.host().sql("delete from scores; delete from players");
    const plan = await planPlayerImport({ csv: players.text });
    expect(plan.add.sort()).toEqual([...names].sort());
    const again = await planScoreImport(history.text);
    expect(again.bad.count).toBe(0);
    expect(again.names.map((n) => n.name)).toEqual(names);
  });

  it("round trip: a board and a history exported, then imported into an empty database, give the same board", async () => {
    const game = await seedGame("Space Pinball");
    const names = ["Ève Dubois", 'Tom "The Tank" Müller', "Hohenberg, Maximilian", LONG, "Çağla Yılmaz"];
    const made = [];
    for (const name of names) made.push(await PlayerService.addPlayer({ name }));
    for (let i = 0; i < 40; i++) {
      await ScoreService.addScore({ game: game.snowflake, player: made[i % 5]!.snowflake, units: "Score", amount: 100 + ((i * 37) % 91) });
    }
    const board = await exportBoard(game.snowflake);
    const history = await exportHistory(game.snowflake);
    expect(board.text.split("\r\n")[0]).toBe("\uFEFFRank,Player,Amount");

    for (const source of [board, history]) {
      // A fresh, empty database.
      await page.host().stop();
      const host = BridgeHost.start();
      installShell(host);
      resetStores();
      await startDatabase();
      const fresh = await seedGame("Space Pinball");
      const plan = await planScoreImport(source.text);
      expect(plan.bad.count).toBe(0);
      await importScores(fresh.snowflake, plan, true);
      expect((await exportBoard(fresh.snowflake)).text).toBe(board.text);
      await host.stop();
    }
  }, 120_000);
});

describe("long imports", () => {
  const page = usePage();

  // 100 000 rows over 1000 names, some stored, some new.
  const rows = 100_000;
  const nameOf = (i: number) => (i % 1000 === 7 ? LONG : `Zoë Kent ${String(i % 1000).padStart(3, "0")}`);
  const scoresFile = () =>
    toCsv(["Player", "Amount", "Time"], Array.from({ length: rows }, (_, i) => [nameOf(i), `${1 + (i % 97)},${String(i % 1000).padStart(3, "0")}`, i % 2 ? "" : "2025-03-01 20:15:00"]));

  it("previews and writes 100 000 scores in batches inside one transaction, with progress", async () => {
    const game = await seedGame();
    const stored = JSON.stringify(Array.from({ length: 500 }, (_, i) => nameOf(i)));
    await page.host().sql("insert into players (snowflake, name) select 132633958809800000 + key, value from json_each(?)", [stored]);
    const progress: number[] = [];
    const plan = await planScoreImport(scoresFile(), { progress: (f) => progress.push(f) });
    expect(plan.rows.player).toHaveLength(rows);
    expect(plan.unknown.count).toBe(500);
    // The preview keeps the first rows and names only.
    expect(plan.first).toHaveLength(SHOWN);
    expect(plan.unknown.first).toHaveLength(SHOWN);
    expect(progress.length).toBeGreaterThan(2);
    expect(progress.at(-1)).toBe(1);

    const sent = recordSent();
    let writing = 0;
    expect(await importScores(game.snowflake, plan, true, { writing: () => writing++ })).toEqual({ scores: rows, players: 500 });
    expect(writing).toBe(1);
    // One command, one transaction, no statement of every row.
    expect(sent.map((s) => s.name)).toEqual(["plugin:sql|select", "plugin:sql|execute"]);
    const script = String(sent[1]!.args.query).split("; ");
    expect(script[0]).toBe("begin");
    expect(script.at(-1)).toBe("commit");
    expect(script).toHaveLength(2 + 1 + rows / BATCH);
    const batches = (sent[1]!.args.values as unknown[]).filter((v): v is string => typeof v === "string" && v.startsWith("[["));
    expect(batches.map((b) => JSON.parse(b).length)).toEqual([500, ...Array(rows / BATCH).fill(BATCH)]);

    expect(await count("scores")).toBe(rows);
    expect(await select("select count(distinct snowflake) as n, min(amount) as low, max(amount) as high from scores")).toEqual([
      { n: rows, low: 1000, high: 97999 },
    ]);
    expect(await count("players")).toBe(1000);
  }, 120_000);

  it("imports 100 000 players", async () => {
    const names = Array.from({ length: rows }, (_, i) => `Zoë Kent ${String(i).padStart(6, "0")}`);
    names[77] = LONG;
    const plan = await planPlayerImport({ csv: toCsv(["Name"], names.map((n) => [n])) });
    expect(plan.add).toHaveLength(rows);
    expect(await importPlayers(plan)).toBe(rows);
    expect(await select("select count(distinct snowflake) as n, max(length(name)) as longest from players")).toEqual([{ n: rows, longest: 50 }]);
  }, 120_000);

  it("Cancel while reading or while preparing the write leaves nothing written", async () => {
    const game = await seedGame();
    const reading = new AbortController();
    await expect(
      planScoreImport(scoresFile(), { signal: reading.signal, progress: (f) => f > 0.2 && reading.abort() }),
    ).rejects.toThrow(ImportCancelled);

    const plan: ScoreImportPlan = await planScoreImport(scoresFile());
    const writing = new AbortController();
    const sent = recordSent();
    await expect(
      importScores(game.snowflake, plan, true, { signal: writing.signal, progress: (f) => f > 0.1 && writing.abort() }),
    ).rejects.toThrow("The import was cancelled: nothing was imported");
    expect(sent.filter((s) => s.name === "plugin:sql|execute")).toEqual([]);
    expect([await count("scores"), await count("players")]).toEqual([0, 0]);
  }, 120_000);
});

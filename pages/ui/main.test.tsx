// @vitest-environment jsdom
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BridgeHost } from "../test/bridgeHost";
import { installShell } from "../test/page";

const BANNER = "SCORINDA • High Scores Made Easy!";
let host: BridgeHost | undefined;
let scratch: string | undefined;

beforeEach(() => {
  document.body.innerHTML = '<div id="root"></div>';
  vi.resetModules();
});

afterEach(async () => {
  vi.restoreAllMocks();
  await host?.stop();
  host = undefined;
  if (scratch) rmSync(scratch, { recursive: true, force: true });
  scratch = undefined;
});

describe("controller page start-up", () => {
  it("loads the database first, then draws the games list of the controller window", async () => {
    host = BridgeHost.start();
    installShell(host);
    const sent: string[] = [];
    const invoke = window.shell.invoke;
    window.shell.invoke = (name, args) => (sent.push(name), invoke(name, args));
    const logs = vi.spyOn(console, "log").mockImplementation(() => {});
    await import("./main");
    const root = document.getElementById("root")!;
    // The list's selects are sent by the page's first script, and may be answered before the
    // App's effects (its window check) have run: wait for both.
    await vi.waitFor(
      () => {
        expect(sent).toContain("plugin:sql|select");
        expect(root.textContent).toContain("No items to display");
        expect(logs.mock.calls).toContainEqual(["Main window - showing main content"]);
      },
      { timeout: 10000 },
    );
    expect(root.textContent).toContain(BANNER);
    expect(root.textContent).toContain("Game Tables & Displays");
    expect(root.textContent).toContain("Create New Game");
    // Whether there is a database file at all is asked first (the load would make one); the test
    // host has no "data" plugin and refuses that, and the daily backup and the board server's
    // state (which brings it back on) asked for once; the window is asked where its page was (after
    // a crash of the page) and told where it is.
    expect(sent.slice(0, 2)).toEqual(["plugin:data|start_check", "plugin:sql|load"]);
    expect(new Set(sent.slice(2))).toEqual(
      new Set(["plugin:sql|select", "plugin:data|daily_backup", "network_state", "plugin:window|recall", "plugin:window|remember"]),
    );
    expect(logs.mock.calls).toContainEqual(["App mounted - Window label:", "main"]);
    expect(logs.mock.calls).toContainEqual(["Main window - showing main content"]);
  });

  it("says why, where and what to do when the database cannot be opened, and changes nothing", async () => {
    scratch = mkdtempSync(join(tmpdir(), "scorinda-pages-"));
    const file = join(scratch, "scorda", "scorin.db");
    mkdirSync(join(scratch, "scorda"));
    const bytes = "these are not the bytes of a database\n".repeat(200);
    writeFileSync(file, bytes);
    host = BridgeHost.start({ XDG_CONFIG_HOME: scratch });
    installShell(host);
    // The test host speaks only the bridge; the program answers this one itself.
    const invoke = window.shell.invoke;
    window.shell.invoke = (name, args) => (name === "database_path" ? Promise.resolve(file) : invoke(name, args));
    vi.spyOn(console, "log").mockImplementation(() => {});
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    await import("./main");
    const root = document.getElementById("root")!;
    await vi.waitFor(() => expect(root.textContent).toContain("Scorinda could not open its database"), { timeout: 10000 });
    const failure = "while executing migrations: error returned from database: (code: 26) file is not a database";
    expect(root.textContent).toContain(failure);
    expect(root.textContent).toContain(file);
    expect(root.textContent).toContain("Move the file aside");
    expect(root.textContent).toContain("it makes a new, empty database");
    expect(errors.mock.calls).toEqual([["Error loading SQLite database:", { fullError: failure }]]);
    await host.stop();
    host = undefined;
    expect(readFileSync(file, "utf8")).toBe(bytes);
    expect(readdirSync(join(scratch, "scorda"))).toEqual(["scorin.db"]);
  });

  it("shows the failure without a path when the host does not give one", async () => {
    scratch = mkdtempSync(join(tmpdir(), "scorinda-pages-"));
    writeFileSync(join(scratch, "file"), "");
    host = BridgeHost.start({ XDG_CONFIG_HOME: join(scratch, "file") });
    installShell(host);
    vi.spyOn(console, "log").mockImplementation(() => {});
    vi.spyOn(console, "error").mockImplementation(() => {});
    await import("./main");
    const root = document.getElementById("root")!;
    await vi.waitFor(() => expect(root.textContent).toContain("Scorinda could not open its database"), { timeout: 10000 });
    expect(root.textContent).toContain("Couldn't create app config dir");
    expect(root.textContent).toContain("(its location is not known to this window)");
  });

  it("offers the newest copy when there is no database file, before making an empty one", async () => {
    host = BridgeHost.start();
    installShell(host);
    const offer = {
      database: "/home/Zoë Kent/.config/scorda/scorin.db",
      copy: {
        path: "/home/Zoë Kent/.config/scorda/backups/scorin-2026-12-16.db",
        date: "2026-12-16",
        bytes: 81920,
        migrations: 4,
        games: 3,
        players: 1,
        scores: 120,
        newest: null,
      },
    };
    const sent: [string, unknown][] = [];
    const invoke = window.shell.invoke;
    window.shell.invoke = (name, args) => {
      sent.push([name, args]);
      if (name === "plugin:data|start_check") return Promise.resolve(offer);
      if (name === "plugin:data|restore") return Promise.resolve({ ...offer.copy, kept: "" });
      return invoke(name, args);
    };
    vi.spyOn(console, "log").mockImplementation(() => {});
    vi.spyOn(console, "error").mockImplementation(() => {});
    await import("./main");
    const root = document.getElementById("root")!;
    await vi.waitFor(() => expect(root.textContent).toContain("No database was found"), { timeout: 10000 });
    expect(root.textContent).toContain(`There is no file at ${offer.database}`);
    expect(root.textContent).toContain("The newest is from 2026-12-16:");
    expect(root.textContent).toContain("3 games, 1 player, 120 scores");
    // Nothing is loaded (so made) while the operator chooses.
    expect(sent.map(([name]) => name)).toEqual(["plugin:data|start_check"]);
    const restore = [...root.querySelectorAll("button")].find((b) => b.textContent === "Restore this copy")!;
    restore.click();
    await vi.waitFor(() => expect(root.textContent).toContain("Game Tables & Displays"), { timeout: 10000 });
    expect(sent.slice(0, 3)).toEqual([
      ["plugin:data|start_check", {}],
      ["plugin:data|restore", { path: offer.copy.path }],
      ["plugin:sql|load", { db: "sqlite:scorin.db" }],
    ]);
  });
});

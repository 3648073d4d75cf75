// @vitest-environment jsdom
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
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
    await vi.waitFor(() => expect(root.textContent).toContain("No items to display"), { timeout: 10000 });
    expect(root.textContent).toContain(BANNER);
    expect(root.textContent).toContain("Game Tables & Displays");
    expect(root.textContent).toContain("Create New Game");
    expect(sent[0]).toBe("plugin:sql|load");
    expect(new Set(sent.slice(1))).toEqual(new Set(["plugin:sql|select"]));
    expect(logs.mock.calls).toContainEqual(["App mounted - Window label:", "main"]);
    expect(logs.mock.calls).toContainEqual(["Main window - showing main content"]);
  });

  it("draws nothing when the database cannot be loaded", async () => {
    scratch = mkdtempSync(join(tmpdir(), "scorinda-pages-"));
    writeFileSync(join(scratch, "file"), "");
    host = BridgeHost.start({ XDG_CONFIG_HOME: join(scratch, "file") });
    installShell(host);
    vi.spyOn(console, "log").mockImplementation(() => {});
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    await import("./main");
    await vi.waitFor(() => expect(errors).toHaveBeenCalled(), { timeout: 10000 });
    await new Promise((settle) => setTimeout(settle, 50));
    expect(document.getElementById("root")!.innerHTML).toBe("");
    expect(errors.mock.calls).toEqual([["Error loading SQLite database:", { fullError: "Couldn't create app config dir" }]]);
  });
});

import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { BridgeHost } from "../test/bridgeHost";
import { installShell } from "../test/page";
import { currentWindow, invoke } from ".";

// The page-side interface over the program's own command router, permission table and SQL plugin
// (the stdio test host), as a controller or a display window. The script the program injects into
// every web view is exercised in the real program by the end-to-end tests.
let host: BridgeHost;

beforeEach(() => {
  host = BridgeHost.start();
});

afterEach(async () => {
  await host.stop();
});

describe("page-side shell interface", () => {
  it("resolves with the host's JSON value", async () => {
    installShell(host, "main");
    expect(await invoke("plugin:sql|load", { db: "sqlite:scorin.db" })).toBe("sqlite:scorin.db");
    expect(
      await invoke("plugin:sql|select", { db: "sqlite:scorin.db", query: "select 1 as one, 'x' as two", values: [] }),
    ).toEqual([{ one: 1, two: "x" }]);
  });

  it("passes refusals on as the host's plain text, not as an Error", async () => {
    installShell(host, "display-default");
    const refused = invoke("plugin:sql|execute", { db: "sqlite:scorin.db", query: "delete from games", values: [] });
    await expect(refused).rejects.toBe("Command plugin:sql|execute not allowed by ACL");
    await expect(invoke("plugin:sql|load", {})).rejects.toBe("command load missing required key db");
    await expect(invoke("nothing_here")).rejects.toBe("Command nothing_here not found");
  });

  it("sends the window commands as the calling window, which may use them", async () => {
    for (const label of ["main", "display-132633958809604096"]) {
      installShell(host, label);
      const win = currentWindow();
      expect(win.label).toBe(label);
      // Granted to both kinds of window; the test host has no window service, so the router's
      // answer shows the command got past the permission check to the service it names.
      await expect(win.isFullscreen()).rejects.toBe("plugin window not found");
      await expect(win.setFullscreen(true)).rejects.toBe("plugin window not found");
    }
    installShell(host, "stranger");
    await expect(currentWindow().isFullscreen()).rejects.toBe("Command plugin:window|is_fullscreen not allowed by ACL");
  });
});

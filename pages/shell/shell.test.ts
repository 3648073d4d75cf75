// @vitest-environment jsdom
// The page side of the transport as the program runs it: the host's own scripts (page world and
// relay) are loaded into this page, and the relay's message handler is the real command router and
// SQL bridge behind the stdio test host, answering in the program's reply framing.
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { currentWindow, invoke, listen } from ".";
import { BridgeHost } from "../test/bridgeHost";
import pageScript from "../../shell/transport/page.js?raw";
import relayScript from "../../shell/transport/relay.js?raw";

const LABEL = "display-7";

let host: BridgeHost;
// What the page script makes of window.close. It stays off the test's own global, which the test
// environment must be able to tear down.
let closeDescriptor: PropertyDescriptor | undefined;

beforeAll(() => {
  host = BridgeHost.start();
  (window as unknown as { webkit: unknown }).webkit = {
    messageHandlers: {
      shell: {
        // What the host's message handler does with a posted text: route it as this window's page,
        // answer "o" + the JSON value or "e" + the refusal text as a JSON string.
        postMessage: (text: string) =>
          host.post(JSON.parse(text), LABEL).then(
            (value) => "o" + JSON.stringify(value),
            (refusal) => "e" + JSON.stringify(refusal),
          ),
      },
    },
  };
  (0, eval)(relayScript);
  const pageWindow = {};
  new Function("window", `return (${pageScript});`)(pageWindow)(LABEL);
  Object.defineProperty(window, "shell", Object.getOwnPropertyDescriptor(pageWindow, "shell")!);
  closeDescriptor = Object.getOwnPropertyDescriptor(pageWindow, "close");
});

afterAll(async () => {
  await host.stop();
});

// What the host evaluates in the relay's world to deliver an event.
function hostEmits(event: string, payload: unknown) {
  document.dispatchEvent(new CustomEvent("shell:event", { detail: JSON.stringify({ event, payload }) }));
}

describe("page-side shell interface over the real transport", () => {
  it("resolves with the host's value and rejects with its plain refusal text", async () => {
    expect(await invoke("plugin:sql|load", { db: "sqlite:scorin.db" })).toBe("sqlite:scorin.db");
    expect(await invoke("plugin:sql|select", { db: "sqlite:scorin.db", query: "select 1 as one", values: [] })).toEqual([
      { one: 1 },
    ]);
    // The caller is the window the transport belongs to: a display window may not write.
    await expect(invoke("plugin:sql|execute", { db: "sqlite:scorin.db", query: "delete from games", values: [] })).rejects.toBe(
      "Command plugin:sql|execute not allowed by ACL",
    );
    await expect(invoke("nothing_here")).rejects.toBe("Command nothing_here not found");
  });

  it("answers many commands in flight each with its own reply", async () => {
    const answers = await Promise.all(
      Array.from({ length: 20 }, (_, i) =>
        invoke("plugin:sql|select", { db: "sqlite:scorin.db", query: "select ? as n", values: [i] }),
      ),
    );
    expect(answers).toEqual(Array.from({ length: 20 }, (_, i) => [{ n: i }]));
  });

  it("sends bytes as a bytes payload", async () => {
    await expect(window.shell.invoke("plugin:sql|load", new Uint8Array([1, 2]) as never)).rejects.toBe(
      "command load expected a value for key db but the IPC call used a bytes payload",
    );
  });

  it("knows its window and sends the window commands for it", async () => {
    const win = currentWindow();
    expect(win.label).toBe(LABEL);
    // Granted to display windows; the test host has no window service, the program does.
    await expect(win.isFullscreen()).rejects.toBe("plugin window not found");
    await expect(win.setFullscreen(true)).rejects.toBe("plugin window not found");
  });

  it("cannot be replaced, and a page cannot close its window", () => {
    const shell = window.shell;
    expect(() => {
      (window as { shell: unknown }).shell = {};
    }).toThrow();
    expect(window.shell).toBe(shell);
    expect(closeDescriptor).toMatchObject({ writable: false, configurable: false });
    expect(closeDescriptor?.value()).toBeUndefined();
  });
});

describe("host events", () => {
  const stops: (() => void)[] = [];
  afterEach(() => {
    for (const stop of stops.splice(0)) stop();
  });

  it("reach every listener of their name, in order, until it stops listening", () => {
    const seen: unknown[] = [];
    stops.push(listen("changed", (payload) => seen.push(["a", payload])));
    const stopB = listen<{ tables: string[] }>("changed", (payload) => seen.push(["b", payload.tables]));
    stops.push(listen("other", (payload) => seen.push(["other", payload])));

    hostEmits("changed", { tables: ["scores"] });
    stopB();
    stopB(); // a second stop is harmless
    hostEmits("changed", { tables: ["games"] });
    expect(seen).toEqual([
      ["a", { tables: ["scores"] }],
      ["b", ["scores"]],
      ["a", { tables: ["games"] }],
    ]);
  });

  it("still reach the other listeners when one throws, and the failure is reported", () => {
    const seen: string[] = [];
    const reported: unknown[] = [];
    const onError = (e: ErrorEvent) => {
      reported.push(e.error?.message);
      e.preventDefault();
    };
    window.addEventListener("error", onError);
    stops.push(() => window.removeEventListener("error", onError));
    // Browsers report it as an error event; where reportError is missing it goes to the console.
    const log = vi.spyOn(console, "error").mockImplementation((e: Error) => void reported.push(e.message));
    stops.push(() => log.mockRestore());
    stops.push(
      listen("changed", () => {
        throw new Error("broken listener");
      }),
    );
    stops.push(listen("changed", () => seen.push("second")));
    hostEmits("changed", null);
    expect(seen).toEqual(["second"]);
    expect(reported).toEqual(["broken listener"]);
  });
});

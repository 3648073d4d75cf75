// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "../../test/render";
import { ErrorBoundary } from "./ErrorBoundary";
import { checkWindowRoute } from "./windowRoute";

let logs: unknown[][];
beforeEach(() => {
  logs = [];
  vi.spyOn(console, "log").mockImplementation((...line) => void logs.push(line));
});
afterEach(() => {
  vi.restoreAllMocks();
  window.history.replaceState(null, "", "/");
});

async function check(label: string, path: string) {
  window.shell = { label, invoke: async () => null };
  window.history.replaceState(null, "", path);
  const moves: string[] = [];
  await checkWindowRoute((to) => void moves.push(to));
  return moves;
}

describe("window route check", () => {
  it.each([
    ["display-default", "/", ["/display"], "Redirecting to /display for display window"],
    ["display-430000000000000001", "/index.html?x=1", ["/display"], "Redirecting to /display for display window"],
    ["display-430000000000000001", "/display?game=430000000000000001", [], "Already on display route for display window"],
    ["main", "/display", [], "Main window - showing main content"],
    ["main-display-1", "/", [], "Main window - showing main content"],
  ])("%s at %s", async (label, path, moves, verdict) => {
    expect(await check(label, path)).toEqual(moves);
    expect(logs).toEqual([["App mounted - Window label:", label], ["Current pathname:", path.split("?")[0]], [verdict]]);
    expect(window.location.search).toBe(path.includes("?") ? `?${path.split("?")[1]}` : "");
  });

  it("logs a failure to read the window and moves nowhere", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    Object.defineProperty(window, "shell", { configurable: true, get: () => { throw new Error("no shell"); } });
    const moves: string[] = [];
    await checkWindowRoute((to) => void moves.push(to));
    expect(moves).toEqual([]);
    expect(errors.mock.calls[0]![0]).toBe("Error checking window type:");
    Object.defineProperty(window, "shell", { configurable: true, writable: true, value: undefined });
  });
});

describe("error boundary", () => {
  it("replaces what failed to draw with the failure panel, for good", () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    let fail = true;
    function Fragile() {
      if (fail) throw new Error("bad record");
      return <p>fine</p>;
    }
    const view = render(
      <ErrorBoundary>
        <Fragile />
      </ErrorBoundary>,
    );
    expect(view.container.querySelector("h2")!.textContent).toBe("Something went wrong");
    expect(view.container.querySelector("summary")!.textContent).toBe("Error details");
    expect(view.container.querySelector("pre")!.textContent).toBe("Error: bad record");
    expect(errors.mock.calls.map((call) => call[0])).toEqual(expect.arrayContaining(["Error caught by boundary:", "Error info:"]));
    fail = false;
    view.rerender(
      <ErrorBoundary>
        <Fragile />
      </ErrorBoundary>,
    );
    expect(view.container.textContent).not.toContain("fine");
    view.unmount();
  });
});

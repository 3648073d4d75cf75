import { vi } from "vitest";

/**
 * Records, in one timeline, what the page logs and which commands it sends, while
 * still sending them: the order of log lines and commands can then be checked.
 */
export function recordPage() {
  const timeline: [kind: "log" | "error" | "send", ...rest: unknown[]][] = [];
  const inner = window.shell.invoke;
  window.shell = {
    label: window.shell.label,
    listen: window.shell.listen,
    invoke: (name, args) => {
      timeline.push(["send", name, args]);
      return inner(name, args);
    },
  };
  vi.spyOn(console, "log").mockImplementation((...line) => void timeline.push(["log", ...line]));
  vi.spyOn(console, "error").mockImplementation((...line) => void timeline.push(["error", ...line]));
  return {
    timeline,
    sent: () => timeline.filter(([kind]) => kind === "send").map(([, name]) => name),
    logs: (kind: "log" | "error", first?: string) =>
      timeline.filter(([k, head]) => k === kind && (first === undefined || head === first)).map(([, ...line]) => line),
  };
}

/** The `loading` values a store goes through, starting with the current one. */
export function loadingTrail(store: {
  getState(): { loading: boolean };
  subscribe(listener: (state: { loading: boolean }) => void): () => void;
}): boolean[] {
  const trail = [store.getState().loading];
  store.subscribe((state) => {
    if (state.loading !== trail[trail.length - 1]) trail.push(state.loading);
  });
  return trail;
}

/** SQLite's CURRENT_TIMESTAMP text. */
export const SQL_TIMESTAMP = /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/;

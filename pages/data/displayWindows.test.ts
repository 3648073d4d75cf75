import { afterEach, describe, expect, it, vi } from "vitest";
import { usePage } from "../test/page";
import { rememberDisplayWindow, reopenDisplayWindows } from "./displayWindows";

afterEach(() => {
  vi.restoreAllMocks();
});

describe("remembered display windows", () => {
  const page = usePage();
  const rows = async () =>
    page.host().invoke("plugin:sql|select", { db: "sqlite:scorin.db", query: "select game, monitor, fullscreen from display_windows order by game", values: [] });

  it("follow the host's reports: opened, moved or full screen, closed", async () => {
    await rememberDisplayWindow({ game: "11", open: true, monitor: "DUMMY1", fullscreen: false });
    await rememberDisplayWindow({ game: "22", open: true, monitor: "", fullscreen: false });
    await rememberDisplayWindow({ game: "11", open: true, monitor: "DUMMY1", fullscreen: true });
    await rememberDisplayWindow({ game: "22", open: false });
    await rememberDisplayWindow({ nonsense: true });
    expect(await rows()).toEqual([{ game: "11", monitor: "DUMMY1", fullscreen: 1 }]);
  });

  it("open again on their monitor and as full screen as they were, full screen last; a deleted game is skipped with one line", async () => {
    await page.host().sql("insert into games (snowflake, name) values ('11', 'Pinball'), ('33', 'Darts')");
    for (const [game, monitor, fullscreen] of [["11", "DUMMY1", true], ["22", "HDMI-1", false], ["33", "", false]] as const)
      await rememberDisplayWindow({ game, open: true, monitor, fullscreen });
    const asked: unknown[] = [];
    const invoke = window.shell.invoke;
    window.shell.invoke = async (name, args) => {
      if (name === "create_display_window") return void asked.push(args);
      return invoke(name, args);
    };
    const warnings = vi.spyOn(console, "warn").mockImplementation(() => {});
    await reopenDisplayWindows();
    // The full-screen board opens last, so it comes up above the windowed ones.
    expect(asked).toEqual([
      { game: "33", width: 1024, height: 800, monitor: "", fullscreen: false },
      { game: "11", width: 1024, height: 800, monitor: "DUMMY1", fullscreen: true },
    ]);
    expect(warnings.mock.calls).toEqual([["Display window of game 22 not reopened: the game no longer exists"]]);
    window.shell.invoke = invoke;
    expect((await rows()) as unknown[]).toHaveLength(2);
  });
});

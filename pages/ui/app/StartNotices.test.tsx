// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { dailyBackup, followRestores, useDailyBackupFailure } from "../../data/dailyBackup";
import { render, settle } from "../../test/render";
import { StartNotices } from "./StartNotices";

afterEach(() => {
  vi.restoreAllMocks();
  useDailyBackupFailure.setState({ failed: null });
  sessionStorage.clear();
});

describe("start notices", () => {
  it("say in the error style why today's copy was not made, until dismissed", async () => {
    const why =
      "the daily backup failed: /home/Zoë Kent/.config/scorda/backups is a file, not a folder; rename it or move it away so the copies can be kept there";
    window.shell = { label: "main", invoke: async () => ({ failed: why }), listen: () => () => {} };
    vi.spyOn(console, "error").mockImplementation(() => {});
    const drawn = render(<StartNotices />);
    expect(drawn.container.textContent).toBe("");
    await dailyBackup();
    await settle();
    const alert = drawn.container.querySelector("[role=alert]")!;
    expect(alert.textContent).toBe(
      "No copy was kept today: /home/Zoë Kent/.config/scorda/backups is a file, not a folder; rename it or move it away so the copies can be kept thereDismiss",
    );
    expect(alert.className).toContain("text-red-50");
    drawn.container.querySelector("button")!.click();
    await settle();
    expect(drawn.container.textContent).toBe("");
    drawn.unmount();
  });

  it("say what a restore did once the page it reloaded is back, in the status style", async () => {
    let heard: ((payload: unknown) => void) | undefined;
    const reload = vi.fn();
    followRestores((_, handler) => ((heard = handler), () => {}), reload);
    heard!({ path: "/media/Ève/saison d'été.db", kept: "/home/z/.config/scorda/backups/scorin-before-restore-2026-12-17-101500.db", games: 3, players: 1, scores: 12500 });
    expect(reload).toHaveBeenCalledOnce();
    const drawn = render(<StartNotices />);
    const status = drawn.container.querySelector("[role=status]")!;
    expect(status.textContent).toBe(
      "Restored /media/Ève/saison d'été.db: 3 games, 1 player, 12,500 scores. The database as it was is kept in /home/z/.config/scorda/backups/scorin-before-restore-2026-12-17-101500.dbDismiss",
    );
    drawn.unmount();
    // Said once: a later reload says nothing.
    expect(render(<StartNotices />).container.textContent).toBe("");
  });
});

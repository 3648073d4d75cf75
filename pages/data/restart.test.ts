import { describe, expect, it } from "vitest";
import { usePage } from "../test/page";
import { useExperienceStore } from "./experience";
import { useGameStore } from "./games";
import { usePlayerStore } from "./players";
import { followScreen, recallScreen, restoreScreen, takeResumedTab, useGameTab, useRestartNotice, type ScreenMemory } from "./restart";
import { useScoreStore } from "./scores";

const LONG = "Åsa-Kristiansen Østergaard Ñúñez de la Vega-Ǻrhuss"; // 50 characters

/** The window's side of the host, as the shell keeps it: what the page remembered, and the crash flag. */
function windowHost(restarted: boolean) {
  const kept: unknown[] = [];
  const invoke = window.shell.invoke;
  window.shell.invoke = async (name, args) => {
    if (name === "plugin:window|remember") return void kept.push((args as { state: unknown }).state);
    if (name === "plugin:window|recall") return { state: kept.at(-1) ?? null, restarted, first: !restarted };
    return invoke(name, args);
  };
  return kept;
}

describe("the controller's screen across a crash of its page", () => {
  usePage();

  it("is kept with the window as it changes: view, game, tab and the last confirmed score", async () => {
    const kept = windowHost(false);
    const game = await useGameStore.getState().createGame({ name: "Flipper Élysée" });
    const player = await usePlayerStore.getState().createPlayer({ name: LONG });
    const stop = followScreen();
    expect(kept.at(-1)).toEqual({ view: "home" });
    useExperienceStore.getState().setExpSelected({ game });
    useExperienceStore.getState().setExpView("game");
    useGameTab.setState({ tab: "scores" });
    expect(kept.at(-1)).toEqual({ view: "game", game: game.snowflake, tab: "scores" });
    await useScoreStore.getState().createScore({ game: game.snowflake, player: player.snowflake, units: "points", amount: "125000" });
    expect(kept.at(-1)).toEqual({
      view: "game",
      game: game.snowflake,
      tab: "scores",
      lastScore: { amount: 125000, player: LONG, game: "Flipper Élysée" },
    });
    // Nothing changed, nothing sent.
    const sent = kept.length;
    useGameTab.setState({ tab: "scores" });
    expect(kept).toHaveLength(sent);
    stop();
  });

  it("comes back to the game and tab it showed, and says in one line what was last confirmed", async () => {
    windowHost(true);
    const game = await useGameStore.getState().createGame({ name: "Flipper Élysée" });
    const state: ScreenMemory = { view: "game", game: game.snowflake, tab: "config", lastScore: { amount: 125000, player: LONG, game: "Flipper Élysée" } };
    useGameStore.setState({ games: [] });
    const back = restoreScreen(state);
    // The games list comes in later, as at start.
    await useGameStore.getState().fetchGames();
    await back;
    const { experience } = useExperienceStore.getState();
    expect(experience.view).toBe("game");
    expect("game" in experience.selected && experience.selected.game.snowflake).toBe(game.snowflake);
    expect(takeResumedTab("another")).toBeUndefined();
    expect(takeResumedTab(game.snowflake)).toBe("config");
    expect(takeResumedTab(game.snowflake)).toBeUndefined(); // once
    expect(useRestartNotice.getState().message).toBe(
      `The screen restarted after a fault. Last confirmed score: 125,000 for ${LONG} in Flipper Élysée.`,
    );
    useRestartNotice.setState({ message: null });
    await restoreScreen(null);
    expect(useRestartNotice.getState().message).toBe("The screen restarted after a fault. No score was confirmed before it.");
    useRestartNotice.setState({ message: null });
  });

  it("reads what the host says, and a host without an answer as a first start", async () => {
    const kept = windowHost(true);
    kept.push({ view: "players" });
    expect(await recallScreen()).toEqual({ state: { view: "players" }, restarted: true, first: false });
    window.shell.invoke = async () => Promise.reject("Command plugin:window|recall not allowed by ACL");
    const errors: unknown[] = [];
    const error = console.error;
    console.error = (...line: unknown[]) => void errors.push(line);
    expect(await recallScreen()).toEqual({ state: null, restarted: false, first: true });
    console.error = error;
    expect(errors).toHaveLength(1);
  });
});

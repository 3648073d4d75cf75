import { afterEach, beforeEach } from "vitest";
import { startDatabase } from "../data/gateway";
import { useExperienceStore } from "../data/experience";
import { useGameStore } from "../data/games";
import { useScoreHistory } from "../data/history";
import { usePlayerStore } from "../data/players";
import { useRosterStore } from "../data/rosters";
import { useScoreList } from "../data/scoreList";
import { useScoreStore } from "../data/scores";
import { BridgeHost } from "./bridgeHost";

/**
 * Routes window.shell to a bridge host as window `label`, as the program's own transport would,
 * events included. (pages/shell's tests run the transport scripts themselves.)
 */
export function installShell(host: BridgeHost, label = "main"): void {
  window.shell = {
    label,
    invoke: (name, args) => host.invoke(name, args, label),
    listen: (event, handler) =>
      host.onEvent((announced) => {
        if (announced.event === event) handler(announced.payload);
      }),
  };
}

/** Every store back to its state at page load. */
export function resetStores(): void {
  for (const store of [useGameStore, usePlayerStore, useRosterStore, useScoreStore, useScoreList, useExperienceStore, useScoreHistory]) {
    (store as { setState(state: unknown, replace: true): void }).setState(store.getInitialState(), true);
  }
}

/**
 * Each test gets a fresh bridge host on a fresh configuration directory, a loaded
 * database and empty stores: the page as it is right after start-up.
 */
export function usePage(): { host(): BridgeHost } {
  let current: BridgeHost | undefined;
  beforeEach(async () => {
    current = BridgeHost.start();
    installShell(current);
    resetStores();
    await startDatabase();
  });
  afterEach(async () => {
    await current?.stop();
    current = undefined;
  });
  return {
    host() {
      if (!current) throw new Error("no bridge host running");
      return current;
    },
  };
}

import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { CHANGES_EVENT, followChanges, openBoard, type Subscribe } from "./changes";
import { DATABASE_URL } from "./gateway";
import { useGameStore } from "./games";
import { usePlayerStore } from "./players";
import { useRosterStore } from "./rosters";
import { useScoreStore } from "./scores";
import { resetStores } from "../test/page";

let calls: string[];
let handlers: Map<string, (payload: unknown) => void>;
const subscribe: Subscribe = (event, handler) => {
  handlers.set(event, handler);
  return () => handlers.delete(event);
};
const send = (payload: unknown) => handlers.get(CHANGES_EVENT)?.(payload);
const closers: (() => void)[] = [];

beforeEach(() => {
  resetStores();
  calls = [];
  handlers = new Map();
  useScoreStore.setState({ reloadShown: async (games: string[]) => void calls.push(...games.map((game) => `scores ${game}`)) });
  useGameStore.setState({ fetchGames: async () => void calls.push("games") });
  usePlayerStore.setState({ fetchPlayers: async () => void calls.push("players") });
  useRosterStore.setState({ fetchRosters: async () => void calls.push("rosters") });
});

afterEach(() => closers.splice(0).forEach((close) => close()));

describe("reloading on the host's change events", () => {
  it("reloads each open board's game once, however many boards show it", () => {
    closers.push(openBoard("A"), openBoard("A"), openBoard("B"));
    const stop = followChanges(subscribe, { lists: false });
    send({ db: DATABASE_URL, tables: ["scores"] });
    expect(calls.sort()).toEqual(["scores A", "scores B"]);
    stop();
    send({ db: DATABASE_URL, tables: ["scores"] });
    expect(calls).toHaveLength(2);
  });

  it("forgets a game once its last board is gone", () => {
    const first = openBoard("A");
    const second = openBoard("A");
    first();
    first();
    followChanges(subscribe, { lists: false });
    send({ db: DATABASE_URL, tables: ["scores"] });
    second();
    send({ db: DATABASE_URL, tables: ["scores"] });
    expect(calls).toEqual(["scores A"]);
  });

  it.each([
    ["only the lists that changed, in a display window", true, { db: DATABASE_URL, tables: ["players", "rosters"] }, ["scores A", "players", "rosters"]],
    ["no lists in the controller", false, { db: DATABASE_URL, tables: ["games", "players"] }, ["scores A"]],
    ["the boards when a roster's bans change", false, { db: DATABASE_URL, tables: ["rosters"] }, ["scores A"]],
    ["everything when the tables are unknown", true, { db: DATABASE_URL, tables: [] }, ["scores A", "games", "players", "rosters"]],
    ["nothing for another database", true, { db: "sqlite:other.db", tables: ["games", "scores"] }, []],
    ["nothing for a payload of another shape", true, "games", []],
  ])("%s", (_, lists, payload, expected) => {
    closers.push(openBoard("A"));
    followChanges(subscribe, { lists });
    send(payload);
    expect(calls).toEqual(expected);
  });
});

describe("a display page", () => {
  it.each([
    ["reloads its own game when games changed", { db: DATABASE_URL, tables: ["games"] }, ["scores A", "game"]],
    ["keeps its game when only scores changed", { db: DATABASE_URL, tables: ["scores"] }, ["scores A"]],
  ])("%s", (_, payload, expected) => {
    closers.push(openBoard("A"));
    const stop = followChanges(subscribe, { lists: false, games: async () => void calls.push("game") });
    send(payload);
    stop();
    expect(calls).toEqual(expected);
  });
});

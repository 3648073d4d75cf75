import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { CHANGES_EVENT, followChanges, openBoard, type Subscribe } from "./changes";
import { DATABASE_URL } from "./gateway";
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
  useScoreStore.setState({ fetchUniqueScoresByGame: async (game: string) => void calls.push(`scores ${game}`) });
});

afterEach(() => closers.splice(0).forEach((close) => close()));

describe("reloading on the host's change events", () => {
  it("reloads each open board's game once, however many boards show it", () => {
    closers.push(openBoard("A"), openBoard("A"), openBoard("B"));
    const stop = followChanges(subscribe);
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
    followChanges(subscribe);
    send({ db: DATABASE_URL, tables: ["scores"] });
    second();
    send({ db: DATABASE_URL, tables: ["scores"] });
    expect(calls).toEqual(["scores A"]);
  });

  const board = async (game: string) => void calls.push(`board ${game}`);
  it.each([
    ["the whole board when a list it draws from changed, in a display page", board, { db: DATABASE_URL, tables: ["players"] }, ["board A"]],
    ["the whole board once when several changed", board, { db: DATABASE_URL, tables: ["scores", "rosters"] }, ["board A"]],
    ["no lists in the controller", undefined, { db: DATABASE_URL, tables: ["games", "players"] }, []],
    ["the board when the tables are unknown", board, { db: DATABASE_URL, tables: [] }, ["board A"]],
    ["the scores when the tables are unknown, in the controller", undefined, { db: DATABASE_URL, tables: [] }, ["scores A"]],
    ["nothing for another database", board, { db: "sqlite:other.db", tables: ["games", "scores"] }, []],
    ["nothing for a payload of another shape", board, "games", []],
  ])("%s", (_, reload, payload, expected) => {
    closers.push(openBoard("A"));
    followChanges(subscribe, { board: reload });
    send(payload);
    expect(calls).toEqual(expected);
  });
});

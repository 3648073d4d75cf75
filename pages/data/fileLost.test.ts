import { beforeEach, expect, it } from "vitest";
import type { Subscribe } from "./changes";
import { FILE_LOST_EVENT, followFileLost, useDatabaseFileLost } from "./fileLost";
import { DATABASE_URL } from "./gateway";

let handlers: Map<string, (payload: unknown) => void>;
const subscribe: Subscribe = (event, handler) => {
  handlers.set(event, handler);
  return () => handlers.delete(event);
};

beforeEach(() => {
  handlers = new Map();
  useDatabaseFileLost.setState({ message: null });
});

it("keeps the host's text for our database and ignores anything else", () => {
  const stop = followFileLost(subscribe);
  const send = (payload: unknown) => handlers.get(FILE_LOST_EVENT)?.(payload);
  for (const other of [null, "text", { db: "sqlite:other.db", message: "gone" }, { db: DATABASE_URL, message: 3 }]) {
    send(other);
    expect(useDatabaseFileLost.getState().message).toBeNull();
  }
  send({ db: DATABASE_URL, message: "The database file was moved or deleted while Scorinda was running" });
  expect(useDatabaseFileLost.getState().message).toBe("The database file was moved or deleted while Scorinda was running");
  stop();
  expect(handlers.size).toBe(0);
});

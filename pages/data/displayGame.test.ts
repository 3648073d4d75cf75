import { describe, expect, it } from "vitest";
import { chooseDisplayGame, gameFromLabel, gameFromQuery } from "./displayGame";

describe("the game a display window shows", () => {
  it.each([
    ["the address first", { query: "111", label: "display-222", selected: "333" }, "111"],
    ["then the window's label", { label: "display-222", selected: "333" }, "222"],
    ["display-default names no game", { label: "display-default", selected: "333" }, "333"],
    ["a bare prefix names no game", { label: "display-", selected: null }, undefined],
    ["the controller's label names no game", { label: "main", selected: "333" }, "333"],
    ["a label with display- later on is not a display label", { label: "main-display-9" }, undefined],
    ["nothing at all", { label: "display-default" }, undefined],
    ["an empty selection is none", { label: "main", selected: "" }, undefined],
  ])("%s", (_, from, expected) => {
    expect(chooseDisplayGame(from)).toBe(expected);
  });

  it("reads the game from the address and the label", () => {
    expect(gameFromQuery("?game=1326339588096")).toBe("1326339588096");
    expect(gameFromQuery("?game=")).toBeUndefined();
    expect(gameFromQuery("")).toBeUndefined();
    expect(gameFromLabel("display-1326339588096")).toBe("1326339588096");
    expect(gameFromLabel(undefined)).toBeUndefined();
  });
});

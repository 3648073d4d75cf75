import { beforeEach, describe, expect, it } from "vitest";
import { currentWindow, invoke } from ".";

let calls: [string, unknown][];

beforeEach(() => {
  calls = [];
  window.shell = {
    label: "display-default",
    invoke: async (name, args) => {
      calls.push([name, args]);
      if (name === "refused") throw "Command refused not found";
      return name === "plugin:window|is_fullscreen" ? true : null;
    },
  };
});

describe("page-side shell interface", () => {
  it("sends the window commands the host answers", async () => {
    const win = currentWindow();
    expect(win.label).toBe("display-default");
    expect(await win.isFullscreen()).toBe(true);
    expect(await win.setFullscreen(false)).toBeNull();
    expect(calls).toEqual([
      ["plugin:window|is_fullscreen", {}],
      ["plugin:window|set_fullscreen", { value: false }],
    ]);
  });

  it("passes a refusal on as the host's plain text", async () => {
    await expect(invoke("refused")).rejects.toBe("Command refused not found");
    expect(calls).toEqual([["refused", {}]]);
  });
});

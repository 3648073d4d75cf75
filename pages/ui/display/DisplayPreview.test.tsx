// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useExperienceStore } from "../../data/experience";
import { useScoreStore } from "../../data/scores";
import { resetStores } from "../../test/page";
import { render } from "../../test/render";
import { DisplayPreview } from "./DisplayPreview";

const GAME = "132633958809604096";
let timeline: unknown[][];
let refuse: Set<string>;
let view: ReturnType<typeof render> | undefined;
let unsubscribe = () => {};

beforeEach(() => {
  resetStores();
  timeline = [];
  refuse = new Set();
  useScoreStore.setState({ fetchBoard: async () => {} });
  unsubscribe = useExperienceStore.subscribe((s, before) => {
    if (s.experience.modal !== before.experience.modal) timeline.push(["modal", s.experience.modal]);
  });
  window.shell = {
    label: "main",
    listen: () => () => {},
    invoke: async (name, args) => {
      timeline.push(["send", name, args]);
      if (refuse.has(name)) throw `refused ${name}`;
      return null;
    },
  };
  vi.spyOn(console, "log").mockImplementation((...line) => void timeline.push(["log", ...line]));
  vi.spyOn(console, "error").mockImplementation((...line) => void timeline.push(["error", ...line]));
  view = render(<DisplayPreview game={GAME} height={200} />);
});

afterEach(() => {
  unsubscribe();
  view?.unmount();
  vi.restoreAllMocks();
});

const press = async (label: string) => {
  await act(async () => {
    view!.container.querySelector<HTMLButtonElement>(`button[aria-label="${label}"]`)!.click();
  });
};

describe("display preview", () => {
  it("is 1.5 times as wide as high", () => {
    const box = view!.container.firstElementChild as HTMLElement;
    expect([box.style.width, box.style.height]).toEqual(["300px", "200px"]);
  });

  it("full screen opens the dialog first, then switches the window; a refusal is only logged", async () => {
    await press("Full screen");
    expect(timeline).toEqual([["modal", "displayTable"], ["send", "plugin:window|set_fullscreen", { value: true }]]);
    useExperienceStore.getState().setExpModal("none");
    refuse.add("plugin:window|set_fullscreen");
    timeline.length = 0;
    await press("Full screen");
    expect(timeline.at(-1)).toEqual(["error", "Failed to toggle fullscreen:", "refused plugin:window|set_fullscreen"]);
  });

  it("asks the host for a display window of the game, logging each step", async () => {
    await press("New display window");
    expect(timeline).toEqual([
      ["log", "Creating display window for game:", GAME],
      ["send", "create_display_window", { game: GAME, width: 1024, height: 800 }],
      ["log", "Display window created successfully"],
    ]);
    timeline.length = 0;
    refuse.add("create_display_window");
    await press("New display window");
    expect(timeline.at(-1)).toEqual(["error", "Failed to open display window:", "refused create_display_window"]);
    expect(useExperienceStore.getState().experience.modal).toBe("none");
    expect(view!.container.querySelector('[role="status"]')!.textContent).toBe("");
  });

  it("says so when the game's display window is already open", async () => {
    window.shell.invoke = async () => {
      throw `a window with label \`display-${GAME}\` already exists`;
    };
    await press("New display window");
    expect(view!.container.querySelector('[role="status"]')!.textContent).toBe("A display window for this game is already open");
  });

  it("the preview button opens the dialog and leaves the window as it is", async () => {
    await press("Preview");
    expect(timeline).toEqual([["modal", "displayTable"]]);
  });
});

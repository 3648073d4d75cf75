// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useExperienceStore, type ModalName } from "../../data/experience";
import { useGameStore } from "../../data/games";
import { usePage } from "../../test/page";
import { render, settle } from "../../test/render";
import { ModalManager, preloadDialogs } from "./ModalManager";

usePage();
// As the controller does once its first screen is up.
beforeAll(() => preloadDialogs());
let view: ReturnType<typeof render> | undefined;
let sent: string[];
let fullscreen: boolean | Error;

beforeEach(() => {
  sent = [];
  fullscreen = false;
  const invoke = window.shell.invoke;
  // The window service is the shell's own; the SQL bridge is the real one.
  window.shell.invoke = async (name, args) => {
    if (name === "plugin:window|is_fullscreen") {
      sent.push(name);
      if (fullscreen instanceof Error) throw fullscreen.message;
      return fullscreen;
    }
    if (name === "plugin:window|set_fullscreen") {
      sent.push(`${name} ${JSON.stringify(args)}`);
      fullscreen = Boolean((args as { value: boolean }).value);
      return null;
    }
    if (name === "plugin:sql|select") sent.push(`select ${String((args as { query: string }).query).match(/from "?(\w+)/)?.[1]}`);
    return invoke(name, args);
  };
});
afterEach(() => {
  view?.unmount();
  view = undefined;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function Managed() {
  const modal = useExperienceStore((state) => state.experience.modal);
  return <ModalManager selectedModal={modal} isOpen={modal !== "none"} />;
}

function show(modal: ModalName) {
  useExperienceStore.setState({ experience: { view: "home", modal, selected: {} } });
  // Dialogs open over a page whose games list has loaded once already.
  useGameStore.setState({ started: true });
  view = render(<Managed />);
}

const dialog = () => document.querySelector<HTMLElement>("[role=dialog]");
const close = () => document.querySelector<HTMLButtonElement>('[role=dialog] button[aria-label="Close"]')!;
const escape = () => act(() => void dialog()!.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));

describe("dialog", () => {
  it("shows the form of the modal, with the first field focused", async () => {
    show("newPlayer");
    await settle();
    expect(dialog()!.textContent).toContain("Create Player");
    expect(document.activeElement).toBe(document.querySelector('[role=dialog] input[name="name"]'));
  });

  it("opened before its code has come, opens once it arrives, the first field focused", async () => {
    vi.resetModules();
    const fresh = await import("./ModalManager");
    const experience = await import("../../data/experience");
    experience.useExperienceStore.setState({ experience: { view: "home", modal: "newPlayer", selected: {} } });
    view = render(<fresh.ModalManager selectedModal="newPlayer" isOpen />);
    expect(dialog()).toBeNull();
    await act(async () => void (await fresh.preloadDialogs()));
    await settle();
    expect(dialog()!.textContent).toContain("Create Player");
    expect(document.activeElement).toBe(document.querySelector('[role=dialog] input[name="name"]'));
  });

  it.each([
    ["in a window", false, ["plugin:window|is_fullscreen"]],
    ["in full screen", true, ["plugin:window|is_fullscreen", 'plugin:window|set_fullscreen {"value":false}']],
  ])("closes on Escape %s, then reloads games, players and rosters in turn", async (_, full, window) => {
    show("displayTable");
    fullscreen = full;
    await settle();
    escape();
    await vi.waitFor(() => expect(sent).toHaveLength(window.length + 4));
    // The board loads its scores as soon as it is shown.
    expect(sent).toEqual(["select scores", ...window, "select games", "select players", "select rosters"]);
    expect(useExperienceStore.getState().experience.modal).toBe("none");
    expect(dialog()).toBeNull();
  });

  it("stays open when the window cannot be asked", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    show("newGame");
    fullscreen = new Error("no window");
    await settle();
    act(() => close().click());
    await settle();
    expect(useExperienceStore.getState().experience.modal).toBe("newGame");
    expect(dialog()).not.toBeNull();
  });

  it("closes without asking anything when a form sets the modal itself", async () => {
    show("newGame");
    await settle();
    sent = [];
    act(() => useExperienceStore.getState().setExpModal("none"));
    await settle();
    expect(dialog()).toBeNull();
    expect(sent).toEqual([]);
  });
});

describe("display mode close control", () => {
  it("appears on pointer movement and hides 3 s after the last, or when the pointer leaves", async () => {
    show("displayTable");
    await settle();
    vi.useFakeTimers();
    const visible = () => close().className.includes("opacity-100");
    expect(visible()).toBe(false);
    const move = () => act(() => void dialog()!.dispatchEvent(new PointerEvent("pointermove", { bubbles: true })));
    move();
    expect(visible()).toBe(true);
    act(() => vi.advanceTimersByTime(2000));
    move();
    act(() => vi.advanceTimersByTime(2500));
    expect(visible()).toBe(true);
    act(() => vi.advanceTimersByTime(600));
    expect(visible()).toBe(false);
    move();
    act(() => void dialog()!.dispatchEvent(new PointerEvent("pointerout", { bubbles: true, relatedTarget: document.body })));
    act(() => void dialog()!.dispatchEvent(new PointerEvent("pointerleave", { bubbles: false })));
    expect(visible()).toBe(false);
  });

  it("is the small top-right control in the other dialogs", async () => {
    show("newRoster");
    await settle();
    expect(close().className).toContain("top-3");
  });
});

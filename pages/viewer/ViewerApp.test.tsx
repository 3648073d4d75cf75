// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FullScreenViewer } from "./FullScreenViewer";
import { ViewerApp } from "./ViewerApp";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let calls: [string, unknown][];
let container: HTMLDivElement;
let root: Root;

beforeEach(() => {
  calls = [];
  // Recorded, and refused as a window without a manager would be: the page must not care.
  window.shell = {
    label: "main",
    listen: () => () => {},
    invoke: (name, args) => {
      calls.push([name, args]);
      return Promise.reject("window manager absent");
    },
  };
  container = document.createElement("div");
  document.body.append(container);
  root = createRoot(container);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
});

describe("viewer page", () => {
  // What the classes draw (blue area over the whole screen, heading size) is checked in the real
  // program by the end-to-end viewer test: jsdom has no style sheet.
  it("enters full screen once and shows HELLO WORLD, without the database", async () => {
    await act(async () => root.render(<ViewerApp />));
    const viewer = container.querySelector("#fullScreenViewer") as HTMLElement;
    expect(viewer.querySelector("h1")?.textContent).toBe("HELLO WORLD");
    expect(container.textContent).toBe("HELLO WORLD");

    await act(async () => viewer.click());
    await act(async () => root.render(<ViewerApp />));
    expect(calls).toEqual([["plugin:window|set_fullscreen", { value: true }]]);
  });

  it("draws children before the heading and reports clicks to its handler", async () => {
    const actions: string[] = [];
    await act(async () =>
      root.render(
        <FullScreenViewer isFullScreen actionHandler={(action) => actions.push(action)}>
          <p>child</p>
        </FullScreenViewer>,
      ),
    );
    const area = container.querySelector("#fullScreenViewer > div") as HTMLElement;
    expect([...area.children].map((el) => el.textContent)).toEqual(["child", "HELLO WORLD"]);
    await act(async () => (container.querySelector("#fullScreenViewer") as HTMLElement).click());
    expect(actions).toEqual(["closeFullScreen"]);
  });

  it("leaves full screen when asked and then draws nothing", async () => {
    await act(async () => root.render(<FullScreenViewer isFullScreen />));
    await act(async () => root.render(<FullScreenViewer isFullScreen={false} />));
    expect(container.innerHTML).toBe("");
    expect(calls).toEqual([
      ["plugin:window|set_fullscreen", { value: true }],
      ["plugin:window|set_fullscreen", { value: false }],
    ]);
  });
});

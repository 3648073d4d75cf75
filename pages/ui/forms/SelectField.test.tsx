// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { render } from "../../test/render";
import { SelectField, type Selection } from "./SelectField";

beforeAll(() => {
  // What the drop-down asks of the browser and jsdom does not have.
  Element.prototype.scrollIntoView ??= () => {};
  Element.prototype.hasPointerCapture ??= () => false;
  Element.prototype.releasePointerCapture ??= () => {};
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
});

let view: ReturnType<typeof render> | undefined;
afterEach(() => {
  view?.unmount();
  view = undefined;
});

const players: Selection[] = [
  { label: "Amy", value: "430000000000000001", data: { snowflake: "430000000000000001" } },
  { label: "Bob", value: "430000000000000002", data: { snowflake: "430000000000000002" } },
];
const trigger = () => document.querySelector<HTMLButtonElement>('[aria-label="items"]')!;
const options = () => Array.from(document.querySelectorAll<HTMLElement>("[role=option]"));

function openList() {
  act(() => {
    trigger().focus();
    trigger().dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
  });
}
function choose(label: string) {
  const option = options().find((o) => o.textContent!.includes(label))!;
  act(() => {
    option.focus();
    option.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
  });
}

describe("select field", () => {
  it("shows the chosen label, avatars named by label and the mark on the shown option", () => {
    view = render(<SelectField selections={players} defaultValue="430000000000000002" selectPlaceholder="Select a player" />);
    expect(trigger().textContent).toContain("Bob");
    openList();
    expect(options().map((o) => o.textContent)).toEqual(["Amy", "•Bob"]);
    expect(Array.from(document.querySelectorAll("[role=listbox] img, [role=option] img")).map((i) => i.getAttribute("alt"))).toEqual(["Amy", "Bob"]);
  });

  it.each([
    [false, "Amy"],
    [true, "Select a player"],
  ])("with resetOnSelect %s reports the choice and then shows %j", (resetOnSelect, shown) => {
    const handleSelect = vi.fn();
    view = render(<SelectField selections={players} selectPlaceholder="Select a player" handleSelect={handleSelect} resetOnSelect={resetOnSelect} />);
    expect(trigger().textContent).toContain("Select a player");
    openList();
    choose("Amy");
    expect(handleSelect).toHaveBeenCalledWith("430000000000000001");
    expect(trigger().textContent).toContain(shown);
  });

  it("follows a new default from the parent", () => {
    view = render(<SelectField selections={players} defaultValue="430000000000000001" />);
    expect(trigger().textContent).toContain("Amy");
    view.rerender(<SelectField selections={players} defaultValue="430000000000000002" />);
    expect(trigger().textContent).toContain("Bob");
  });
});

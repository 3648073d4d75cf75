// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { useScoreStore } from "../../data/scores";
import { usePage } from "../../test/page";
import { render } from "../../test/render";
import { ViewDisplay } from "./ViewDisplay";

beforeAll(() => {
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
  window.history.replaceState(null, "", "/");
  vi.restoreAllMocks();
});

describe("a display window", () => {
  const page = usePage();

  it("draws a stored colour that is no colour as unset, and names it in its text block", async () => {
    const colors = { background: "url(https://example.com/x.png)", text: "#ffffff", tableAlt: "red; background: url(x)" };
    await page.host().sql(
      `insert into games (snowflake, name, data) values ('400', 'Ǻ Pinball', '${JSON.stringify({ colors, displays: [{ title: "Ḗ Top", rows: 3 }] })}')`,
    );
    vi.spyOn(console, "log").mockImplementation(() => {});
    useScoreStore.setState({ fetchBoard: async () => {} });
    window.history.replaceState(null, "", "/display?game=400");
    view = render(<ViewDisplay />);
    await vi.waitFor(() => expect(view!.container.querySelector('[data-testid="display-damaged"]')).not.toBeNull());
    expect(view.container.querySelector('[data-testid="display-damaged"]')!.textContent).toBe(
      "Damaged data, drawn with defaults: Background colour: a text where a colour text belongs; Alternate row colour: a text where a colour text belongs",
    );
    const table = view.container.querySelector<HTMLElement>('[data-testid="high-score-table"]')!;
    expect(table.style.background).toBe("black");
    const styles = [...view.container.querySelectorAll("[style]")].map((e) => e.getAttribute("style")).join("\n");
    expect(styles).not.toContain("url(");
  });
});

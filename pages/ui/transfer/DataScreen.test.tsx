// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useGameStore } from "../../data/games";
import { PlayerService } from "../../data/players";
import { usePage } from "../../test/page";
import { render, settle } from "../../test/render";
import DataScreen from "./DataScreen";

// The Data screen's imports and exports against the real SQL bridge. The file chooser is the
// host's: here the chosen file's bytes (or the save's outcome) are answered in its place.

let view: ReturnType<typeof render> | undefined;
beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => {
  view?.unmount();
  view = undefined;
  vi.restoreAllMocks();
});

const LONG = "Maximilian Alexander von Hohenberg-Schillingsfürst";

function setValue(element: HTMLTextAreaElement | HTMLSelectElement, value: string) {
  const prototype = element instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLSelectElement.prototype;
  act(() => {
    Object.getOwnPropertyDescriptor(prototype, "value")!.set!.call(element, value);
    element.dispatchEvent(new Event(element instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
  });
}

const base64 = (bytes: number[]) => btoa(String.fromCharCode(...bytes));
const utf8 = (text: string) => [...new TextEncoder().encode(text)];

describe("Data screen: import and export", () => {
  usePage();
  /** What the host's file commands answer next. */
  let chosen: { path: string; bytes: number[] } | null = null;
  let saved: { name: string; text: string }[] = [];
  let saveFails: string | null = null;

  async function show() {
    chosen = null;
    saved = [];
    saveFails = null;
    const inner = window.shell.invoke;
    window.shell = {
      ...window.shell,
      invoke: async (name, args) => {
        if (name === "plugin:data|open_text") return chosen && ({ path: chosen.path, bytes: base64(chosen.bytes) } as never);
        if (name === "plugin:data|save_text") {
          if (saveFails) throw saveFails;
          saved.push(args as { name: string; text: string });
          return { path: `/home/zoë/${(args as { name: string }).name}`, bytes: 1 } as never;
        }
        return inner(name, args);
      },
    };
    const game = await useGameStore.getState().createGame({ name: "Space Pinball", description: "" });
    view = render(<DataScreen />);
    await vi.waitFor(() => expect(screen().querySelector('select[aria-label="Scores into"] option[value]:not([value=""])')).toBeTruthy());
    setValue(screen().querySelector<HTMLSelectElement>('select[aria-label="Scores into"]')!, game.snowflake);
    return game;
  }
  const screen = () => view!.container;
  const dialog = () => document.querySelector<HTMLElement>('[role="dialog"]');
  const button = (text: string, within: ParentNode = document) =>
    [...within.querySelectorAll("button")].find((b) => b.textContent === text)!;
  const click = async (element: HTMLElement) => {
    act(() => element.click());
    await settle();
  };
  const status = () => screen().querySelector('[role="status"]')?.textContent ?? "";
  const alert = () => screen().querySelector('[role="alert"]')?.textContent ?? "";
  const count = async (table: string) =>
    ((await window.shell.invoke("plugin:sql|select", { db: "sqlite:scorin.db", query: `select count(*) as n from ${table}`, values: [] })) as {
      n: number;
    }[])[0]!.n;

  it("shows a refused row with its line and reason in the preview and imports the rest", async () => {
    await show();
    await PlayerService.addPlayer({ name: "Ève Dubois" });
    setValue(screen().querySelector("#import-scores")!, `Player,Amount\nZoë Kent,12,500\n"${LONG}","12,500"\neve dubois,12 500\n`);
    await click(button("Preview scores"));
    await vi.waitFor(() => expect(dialog()?.textContent).toContain("Refused rows (1)"));
    const text = dialog()!.textContent!;
    expect(text).toContain("Line 2: 3 fields where the header has 2 (a comma inside a name or an amount needs the field in quotes)");
    expect(text).toContain("2 scores to add");
    expect(text).toContain(`Line 3: ${LONG}, 12,500`);
    await click(button("Import", dialog()!));
    await vi.waitFor(() => expect(status()).toBe("Added 2 scores and 1 player to Space Pinball"));
    expect(dialog()).toBeNull();
    expect(alert()).toBe("");
    expect(await count("scores")).toBe(2);
  });

  it.each([
    ["an empty file", [], "The file is empty: there is nothing to import."],
    ["a file of its header only", utf8("\uFEFFPlayer,Amount,Time\r\n"), "The file has only its header row (“Player,Amount,Time”): there are no rows to import."],
  ])("says in the error style why %s is not imported, without a dialog", async (_, bytes, message) => {
    await show();
    chosen = { path: "/home/zoë/scores.csv", bytes };
    await click(button("Read a scores file…"));
    await vi.waitFor(() => expect(alert()).toBe(message));
    expect(screen().querySelector('[role="alert"]')!.className).toContain("text-red-300");
    expect(dialog()).toBeNull();
  });

  it("names the encoding of a file that is not UTF-8 and reads it as that on request", async () => {
    await show();
    chosen = { path: "/home/zoë/Café.csv", bytes: [...utf8("Name\r\nCaf"), 0xe9, ...utf8(" Zo"), 0xeb, 0x0d, 0x0a] };
    await click(button("Read a players file…"));
    await vi.waitFor(() => expect(dialog()?.textContent).toContain("is not UTF-8 text: line 2"));
    expect(dialog()!.textContent).toContain("It looks like Windows-1252 (Western European)");
    await click(button("Read it as Windows-1252 (Western European)", dialog()!));
    await vi.waitFor(() => expect(dialog()?.textContent).toContain("To add (1)Café Zoë"));
    await click(button("Import", dialog()!));
    await vi.waitFor(() => expect(status()).toBe("Added 1 player from /home/zoë/Café.csv"));
  });

  it("Cancel during an import of 100 000 scores says nothing was imported, and nothing was", async () => {
    await show();
    const rows = Array.from({ length: 100_000 }, (_, i) => `Zoë Kent ${i % 1000},${1 + i}`).join("\n");
    setValue(screen().querySelector("#import-scores")!, `Player,Amount\n${rows}`);
    await click(button("Preview scores"));
    await vi.waitFor(() => expect(dialog()?.textContent).toContain("100,000 scores to add"), 30_000);
    expect(dialog()!.querySelectorAll("li").length).toBeLessThan(300);
    act(() => button("Import", dialog()!).click());
    expect(dialog()!.querySelector('[role="progressbar"]')).toBeTruthy();
    await click(button("Cancel", dialog()!));
    await vi.waitFor(() => expect(status()).toBe("Import cancelled: nothing was imported."), 30_000);
    expect(dialog()).toBeNull();
    expect([await count("scores"), await count("players")]).toEqual([0, 0]);
  }, 60_000);

  it("says where an export was saved, and why one was not, each in its own style", async () => {
    await show();
    await click(button("Players list"));
    await vi.waitFor(() => expect(status()).toMatch(/^Saved players list to \/home\/zoë\/players-\d{4}-\d{2}-\d{2}\.csv$/));
    expect(saved[0]!.text.startsWith("\uFEFFName,Created\r\n")).toBe(true);
    expect(screen().querySelector('[role="status"]')!.className).not.toContain("red");

    const forSpreadsheet = [...screen().querySelectorAll("label")].find((l) => l.textContent!.startsWith("For a spreadsheet"))!;
    act(() => forSpreadsheet.querySelector("input")!.click());
    await click(button("Players list"));
    await vi.waitFor(() => expect(saved).toHaveLength(2));
    expect(saved[1]!.text.startsWith("Name,Created\r\n")).toBe(true);

    saveFails = "the file /home/zoë/scorin.db is the database in use";
    await click(button("Players list"));
    await vi.waitFor(() => expect(alert()).toBe("The players list was not saved: the file /home/zoë/scorin.db is the database in use"));
    expect(status()).toBe("");
  });
});

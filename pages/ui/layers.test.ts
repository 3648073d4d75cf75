import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

// Imports run one way: screens → data → shell.
const PAGES = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const FORBIDDEN: Record<string, string[]> = { ui: ["shell"], data: ["ui"], shell: ["ui", "data"] };

function sources(folder: string): string[] {
  return readdirSync(join(PAGES, folder), { recursive: true, encoding: "utf8" })
    .filter((file) => /\.tsx?$/.test(file) && !/\.test\.tsx?$/.test(file))
    .map((file) => join(PAGES, folder, file));
}

describe("layers", () => {
  it.each(Object.keys(FORBIDDEN))("%s imports nothing from a layer above or past the one below", (layer) => {
    const wrong: string[] = [];
    for (const file of sources(layer)) {
      for (const [, target] of readFileSync(file, "utf8").matchAll(/from\s+"(\.[^"]+)"/g)) {
        const top = relative(PAGES, resolve(dirname(file), target!)).split(/[\\/]/)[0]!;
        if (FORBIDDEN[layer]!.includes(top)) wrong.push(`${relative(PAGES, file)} → ${target}`);
      }
    }
    expect(wrong).toEqual([]);
  });
});

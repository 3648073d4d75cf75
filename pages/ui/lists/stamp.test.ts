import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { formatStamp } from "./stamp";

describe("stamps", () => {
  const zone = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = "Europe/Paris";
  });
  afterAll(() => {
    process.env.TZ = zone;
  });
  it.each([
    ["2026-12-15 12:35:40", "2026-12-15 13:35"],
    ["2026-12-15T12:40:04.860Z", "2026-12-15 13:40"],
    ["2026-12-15T12:40:04+02:00", "2026-12-15 11:40"],
    ["2026-12-15T23:40:00Z", "2026-12-16 00:40"],
    ["2026-12-15 12:35", "2026-12-15 13:35"],
    ["yesterday", "yesterday"],
    ["", ""],
  ])("%s reads %s", (stored, shown) => {
    expect(formatStamp(stored)).toBe(shown);
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";
import { SNOWFLAKE_EPOCH, SnowflakeGenerator, generateSnowflake } from "./snowflake";

describe("SnowflakeGenerator", () => {
  it.each([
    ["2025-01-01T00:00:00.000Z", "132633958809604096"],
    ["2024-01-01T00:00:00.000Z", "4096"],
    ["2024-01-01T00:00:00.001Z", "4198400"],
  ])("a fresh generator at %s makes %s", (when, text) => {
    expect(new SnowflakeGenerator(SNOWFLAKE_EPOCH).generate(Date.parse(when)).toString()).toBe(text);
  });

  it("takes the epoch as a date or as milliseconds", () => {
    const at = Date.parse("2025-01-01T00:00:00.000Z");
    expect(new SnowflakeGenerator(new Date(SNOWFLAKE_EPOCH)).generate(at)).toBe(
      new SnowflakeGenerator(SNOWFLAKE_EPOCH).generate(at),
    );
  });

  it("advances the increment within one millisecond and wraps after 4095", () => {
    const generator = new SnowflakeGenerator(SNOWFLAKE_EPOCH);
    const increments = Array.from({ length: 4098 }, () => Number(generator.generate(SNOWFLAKE_EPOCH + 5) & 0xfffn));
    expect(increments.slice(0, 3)).toEqual([0, 1, 2]);
    expect(increments.slice(4094)).toEqual([4094, 4095, 0, 1]);
  });

  it("uses an explicit increment without advancing its own", () => {
    const generator = new SnowflakeGenerator(SNOWFLAKE_EPOCH);
    expect(generator.generate(SNOWFLAKE_EPOCH, 7) & 0xfffn).toBe(7n);
    expect(generator.generate(SNOWFLAKE_EPOCH) & 0xfffn).toBe(0n);
  });

  it("keeps only the low 5 bits of worker and process ids", () => {
    const generator = new SnowflakeGenerator(SNOWFLAKE_EPOCH);
    generator.workerId = 33;
    generator.processId = 34;
    expect([generator.workerId, generator.processId]).toEqual([1, 2]);
    expect(generator.generate(SNOWFLAKE_EPOCH)).toBe((1n << 17n) | (2n << 12n));
  });

  it("never goes below the epoch, so the text has no sign", () => {
    expect(new SnowflakeGenerator(SNOWFLAKE_EPOCH).generate(0).toString()).toBe("4096");
  });

  it("does not mask the time field past 2^63", () => {
    const late = Date.parse("2093-09-06T15:47:35.552Z");
    expect(new SnowflakeGenerator(SNOWFLAKE_EPOCH).generate(late) >= 2n ** 63n).toBe(true);
  });
});

describe("generateSnowflake", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("makes distinct, growing identifiers within one millisecond", () => {
    vi.useFakeTimers({ now: Date.parse("2025-06-01T12:00:00.000Z"), toFake: ["Date"] });
    const first = generateSnowflake();
    const second = generateSnowflake();
    expect(second).not.toBe(first);
    expect(second > first).toBe(true);
    expect(first >> 22n).toBe(second >> 22n);
  });

  it("makes later identifiers larger across milliseconds", () => {
    vi.useFakeTimers({ now: Date.parse("2025-06-01T12:00:00.000Z"), toFake: ["Date"] });
    const earlier = generateSnowflake();
    vi.setSystemTime(Date.parse("2025-06-01T12:00:00.001Z"));
    expect(generateSnowflake() > earlier).toBe(true);
  });

  it("carries worker 0 and process 1 and has 18 digits today", () => {
    const id = generateSnowflake();
    expect((id >> 12n) & 0b1111111111n).toBe(1n);
    expect(id.toString().length).toBeGreaterThanOrEqual(18);
  });
});

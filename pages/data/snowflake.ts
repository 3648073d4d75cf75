/** 2024-01-01T00:00:00.000Z, the start of every identifier's time field. */
export const SNOWFLAKE_EPOCH = 1704067200000;

const FIVE_BITS = 0b11111n;
const TWELVE_BITS = 0b111111111111n;

/**
 * Time-ordered identifiers: milliseconds since the epoch shifted left by 22, then
 * worker id (5 bits), process id (5 bits) and a 12-bit running increment.
 * BigInt keeps the value exact; the time field is never masked.
 */
export class SnowflakeGenerator {
  readonly epoch: bigint;
  private worker = 0n;
  private process = 1n;
  private increment = 0n;

  constructor(epoch: Date | number = SNOWFLAKE_EPOCH) {
    this.epoch = BigInt(typeof epoch === "number" ? Math.trunc(epoch) : epoch.getTime());
  }

  get workerId(): number {
    return Number(this.worker);
  }
  set workerId(value: number) {
    this.worker = BigInt(Math.trunc(value)) & FIVE_BITS;
  }

  get processId(): number {
    return Number(this.process);
  }
  set processId(value: number) {
    this.process = BigInt(Math.trunc(value)) & FIVE_BITS;
  }

  /**
   * Makes one identifier. Without an explicit increment the generator's own counter
   * is used and advances, wrapping from 4095 to 0. A clock that reads earlier than
   * the epoch counts as the epoch itself, so the text never carries a sign.
   */
  generate(timestamp: number = Date.now(), increment?: number): bigint {
    let inc: bigint;
    if (increment === undefined) {
      inc = this.increment;
      this.increment = (this.increment + 1n) & TWELVE_BITS;
    } else {
      inc = BigInt(Math.trunc(increment));
    }
    let elapsed = BigInt(Math.trunc(timestamp)) - this.epoch;
    if (elapsed < 0n) elapsed = 0n;
    return (elapsed << 22n) | (this.worker << 17n) | (this.process << 12n) | (inc & TWELVE_BITS);
  }
}

// One generator per page: identifiers made within the same millisecond still
// differ because the increment advances between them.
const pageGenerator = new SnowflakeGenerator(SNOWFLAKE_EPOCH);

/** A new identifier for a record; callers store its decimal text. */
export function generateSnowflake(): bigint {
  return pageGenerator.generate();
}

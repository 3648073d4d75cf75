import { Database } from "./bridge";
import { gameUnit } from "./games";
import { DATABASE_URL } from "./gateway";
import { ImportCancelled, TURN_MS, nextTurn, type Watch } from "./importRead";
import type { PlayerImportPlan, ScoreImportPlan } from "./importPreview";
import { generateSnowflake } from "./snowflake";
import { gameBySnowflake } from "./transferExport";

// Writing a confirmed import: the rows go to the bridge in batches, all in one transaction.

// Rows per statement: each statement takes its rows as one JSON text, so a batch costs the
// bridge one value, and no statement holds every row. Inside a transaction SQLite keeps a journal
// of each multi-row statement's pages (to undo that statement alone): with 500 rows a statement,
// 100 000 scores wrote that journal so often that the import took twice as long as with 5000.
export const BATCH = 5000;

const PLAYER_INSERT =
  "insert into players (snowflake, name, data) select value ->> 0, value ->> 1, '{\"bio\":\"\"}' from json_each(?)";
const SCORE_INSERT =
  "insert into scores (snowflake, player, game, unit, amount, created_at, updated_at) " +
  "select value ->> 0, value ->> 1, ?, ?, value ->> 2, coalesce(value ->> 3, CURRENT_TIMESTAMP), " +
  "coalesce(value ->> 3, CURRENT_TIMESTAMP) from json_each(?)";

/**
 * New snowflakes for a batch of records. More than 4096 in one millisecond would repeat the
 * generator's counter: each is at least one above the one before.
 */
function snowflakes(): () => string {
  let last = 0n;
  return () => {
    const made = generateSnowflake();
    last = made > last ? made : last + 1n;
    return last.toString();
  };
}

interface Statements {
  query: string[];
  values: unknown[];
}

/** Adds the rows, BATCH at a time, as statements taking their rows as one JSON value. */
async function addBatches(
  into: Statements,
  insert: string,
  fixed: unknown[],
  count: number,
  row: (i: number) => unknown[] | null,
  watch: Watch | undefined,
): Promise<void> {
  let turn = performance.now();
  for (let start = 0; start < count; start += BATCH) {
    const batch: unknown[][] = [];
    for (let i = start; i < Math.min(count, start + BATCH); i++) {
      const made = row(i);
      if (made) batch.push(made);
    }
    if (batch.length > 0) {
      into.query.push(insert);
      for (const value of fixed) into.values.push(value);
      into.values.push(JSON.stringify(batch));
    }
    if (performance.now() - turn > TURN_MS) {
      watch?.progress?.(Math.min(1, (start + BATCH) / count));
      await nextTurn();
      if (watch?.signal?.aborted) throw new ImportCancelled();
      turn = performance.now();
    }
  }
}

/**
 * Sends the statements as one command inside one transaction: all of them are kept, or none.
 * The last moment a Cancel is heard is just before.
 */
async function writeAll(statements: Statements, watch: Watch | undefined): Promise<void> {
  watch?.progress?.(1);
  if (watch?.signal?.aborted) throw new ImportCancelled();
  if (statements.query.length === 0) return;
  watch?.writing?.();
  await Database.get(DATABASE_URL).execute(`begin; ${statements.query.join("; ")}; commit`, statements.values);
}

/** Adds the plan's new players in one transaction; returns how many. */
export async function importPlayers(plan: PlayerImportPlan, watch?: Watch): Promise<number> {
  const statements: Statements = { query: [], values: [] };
  const id = snowflakes();
  await addBatches(statements, PLAYER_INSERT, [], plan.add.length, (i) => [id(), plan.add[i]], watch);
  await writeAll(statements, watch);
  return plan.add.length;
}

/**
 * Writes the plan's scores into the game in one transaction, in file order. With `createPlayers`
 * the unknown names become players in the same transaction; without, their rows are left out.
 * Returns how many scores and players were added.
 */
export async function importScores(
  game: string,
  plan: ScoreImportPlan,
  createPlayers: boolean,
  watch?: Watch,
): Promise<{ scores: number; players: number }> {
  const unit = gameUnit(await gameBySnowflake(game));
  const id = snowflakes();
  const player = plan.names.map((entry) => entry.snowflake ?? (createPlayers ? id() : null));
  const created = plan.names.flatMap((entry, i) => (entry.snowflake === null && player[i] ? [[player[i], entry.name]] : []));
  const statements: Statements = { query: [], values: [] };
  await addBatches(statements, PLAYER_INSERT, [], created.length, (i) => created[i]!, undefined);
  const { rows } = plan;
  let written = 0;
  await addBatches(
    statements,
    SCORE_INSERT,
    [game, unit],
    rows.player.length,
    (i) => {
      const who = player[rows.player[i]!];
      if (!who) return null;
      written++;
      return [id(), who, rows.amount[i], rows.time[i]];
    },
    watch,
  );
  await writeAll(statements, watch);
  return { scores: written, players: created.length };
}

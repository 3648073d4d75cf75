import { asc, eq } from "drizzle-orm";
import { toCsv } from "./csv";
import { db, query } from "./gateway";
import { games, players, scores, type Game, type Player } from "./schema";
import { ScoreService } from "./scores";

// Exports of boards, score histories and players to CSV.

export interface CsvFile {
  /** The name proposed in the save dialog. */
  name: string;
  text: string;
}

const today = () => new Date().toISOString().slice(0, 10);
const fileStem = (name: string) =>
  name
    .normalize("NFD")
    .replace(/\p{M}/gu, "")
    .replace(/[^A-Za-z0-9]+/g, "-")
    .replace(/^-|-$/g, "")
    .toLowerCase() || "game";

export async function gameBySnowflake(game: string): Promise<Game> {
  const found = (await query(db().select().from(games).where(eq(games.snowflake, game)).limit(1)))[0];
  if (!found) throw new Error("No such game");
  return found;
}

/**
 * A game's board as the board query ranks it (rule, roster and bans applied), every ranked player.
 * With `bom` (the default) the file starts with a byte-order mark, for spreadsheets.
 */
export async function exportBoard(game: string, bom = true): Promise<CsvFile> {
  const record = await gameBySnowflake(game);
  // Not cut to the rows a display shows.
  const board = await ScoreService.getBoard(game, null, Number.MAX_SAFE_INTEGER);
  const rows = board.map((row) => [row.position, row.name, row.amount]);
  return { name: `${fileStem(record.name)}-board-${today()}.csv`, text: toCsv(["Rank", "Player", "Amount"], rows, bom) };
}

/** Every score of a game in the order entered. */
export async function exportHistory(game: string, bom = true): Promise<CsvFile> {
  const record = await gameBySnowflake(game);
  const rows = await query(
    db()
      .select({ player: players.name, amount: scores.amount, unit: scores.units, time: scores.created_at })
      .from(scores)
      .leftJoin(players, eq(players.snowflake, scores.player))
      .where(eq(scores.game, game))
      .orderBy(asc(scores.id)),
  );
  return {
    name: `${fileStem(record.name)}-scores-${today()}.csv`,
    text: toCsv(
      ["Player", "Amount", "Unit", "Time"],
      rows.map((row) => [row.player, row.amount, row.unit, row.time]),
      bom,
    ),
  };
}

export async function exportPlayers(bom = true): Promise<CsvFile> {
  const rows = (await query(db().select().from(players).orderBy(asc(players.name)))) as Player[];
  return {
    name: `players-${today()}.csv`,
    text: toCsv(["Name", "Created"], rows.map((player) => [player.name, player.created_at]), bom),
  };
}

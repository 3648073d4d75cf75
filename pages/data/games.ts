import { asc, count, eq } from "drizzle-orm";
import { create } from "zustand";
import { db, query } from "./gateway";
import { FIRST_PAGE } from "./opening";
import { games, type Game, type GameData } from "./schema";
import { generateSnowflake } from "./snowflake";
import { idOf, storeOperation, type OperationState } from "./store";
import { forWrite, readRecords } from "./stored";

const read = (rows: unknown[]) => readRecords<Game>("games", rows);

/** What a new game is made from; other members are ignored. */
export interface NewGame {
  name?: string;
  description?: string | null;
  roster?: string | null;
}

export type GameUpdate = Partial<Game>;

/**
 * A game's `data` as a document: stored JSON text is parsed (text that does not
 * parse, or parses to something other than an object, counts as an empty
 * document), an object is used as it is, anything else is an empty document.
 */
export function parseGameData(data: unknown): GameData {
  if (typeof data === "string") {
    try {
      data = JSON.parse(data);
    } catch {
      return {};
    }
  }
  return data !== null && typeof data === "object" && !Array.isArray(data) ? (data as GameData) : {};
}

/** What a game's scores are counted in: the first unit, "Score" when there is none. */
export function gameUnit(game: { data?: unknown } | null | undefined): string {
  const first = parseGameData(game?.data).units?.[0];
  return typeof first === "string" && first !== "" ? first : "Score";
}

const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
// After the next frame has been painted (a task after the frame's animation callbacks), or after
// 100 ms: a page out of sight paints no frames.
const painted = () =>
  new Promise<void>((resolve) => {
    setTimeout(resolve, 100);
    if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => setTimeout(resolve));
  });

/**
 * How long after the first screenful is painted the rest of a long list is asked for: turning a
 * thousand rows into records takes the page tens of milliseconds, which the operator's first
 * click (the rows it needs are drawn already) should not wait behind.
 */
const REST_AFTER_MS = 250;

export const GameService = {
  async addGame(record: NewGame): Promise<Game> {
    try {
      const snowflake = generateSnowflake().toString();
      await query(
        db()
          .insert(games)
          .values({
            name: record.name as string, // a missing name is refused by NOT NULL
            snowflake,
            description: record.description,
            roster: record.roster,
            data: { category: "table", units: ["score"] },
          }),
      );
      const rows = read(await query(db().select().from(games).where(eq(games.snowflake, snowflake))));
      const game = rows[0];
      if (!game) throw new Error("Failed to create game - no result returned");
      return game;
    } catch (failure) {
      console.error("Error in addGame:", failure);
      throw new Error("Failed to process game");
    }
  },

  /** The statement of the games list: every game by name. */
  inOrder: () => db().select().from(games).orderBy(asc(games.name)),

  /** The statement counting the games. */
  counted: () => db().select({ count: count() }).from(games),

  /** How many games there are. */
  async countGames(): Promise<number> {
    const [row] = await query(GameService.counted());
    return row?.count ?? 0;
  },

  getGame(id: number): Promise<Game[]> {
    return query(db().select().from(games).where(eq(games.id, id))).then(read);
  },

  /** Every game, or the first `limit` of them. */
  async getGames(limit?: number): Promise<Game[]> {
    try {
      const all = GameService.inOrder();
      return read(await query(limit === undefined ? all : all.limit(limit)));
    } catch (failure) {
      console.error("Error in getGames:", failure);
      throw failure;
    }
  },

  async updateGame(record: GameUpdate): Promise<Game> {
    const id = idOf(record);
    try {
      console.log("Starting updateGame with ID:", id);
      console.log("Update data:", record);
      const changes = {
        name: record.name,
        description: record.description,
        data: record.data,
        roster: record.roster,
        updated_at: new Date().toISOString(),
      };
      console.log("Prepared update data:", changes);
      console.log("Attempting database update...");
      const result = await query(db().update(games).set(changes).where(eq(games.id, id)));
      console.log("Update result:", result);
      console.log("Waiting before fetch...");
      await delay(100);
      console.log("Attempting to fetch updated game...");
      const rows = read(await query(db().select().from(games).where(eq(games.id, id)).limit(1)));
      console.log("Fetch result:", rows);
      const game = rows[0];
      if (!game) throw new Error("Failed to update game - no result returned");
      console.log("Update successful, returning:", game);
      return game;
    } catch (failure) {
      console.error("Detailed error in updateGame:", {
        error: failure,
        errorMessage: failure instanceof Error ? failure.message : "Unknown error",
        ...(failure instanceof Error && failure.stack ? { errorStack: failure.stack } : {}),
        gameId: id,
        gameData: record,
      });
      throw new Error("Failed to process game");
    }
  },

  deleteGame(record: { id?: number | null }): Promise<Game[]> {
    return query(db().delete(games).where(eq(games.id, idOf(record))).returning()).then(read);
  },
};

export interface GameState extends OperationState {
  games: Game[];
  /**
   * How many games there are while `games` holds only the first of them by name (the first load of
   * a long list draws its first screenful before the rest has come); undefined once it is whole.
   */
  total: number | undefined;
  /** Whether a load of the list has started: only the first draws a first screenful early. */
  started: boolean;
  fetchGames(): Promise<void>;
  fetchGame(id: number): Promise<void>;
  createGame(record: NewGame): Promise<Game>;
  editGame(record: GameUpdate): Promise<void>;
  deleteGame(record: { id?: number | null }): Promise<void>;
}

export const useGameStore = create<GameState>()((set, get) => ({
  games: [],
  total: undefined,
  started: false,
  loading: false,
  error: null,

  fetchGames: async () => {
    const first = !get().started;
    set({ started: true });
    const reset = { games: [], total: undefined };
    await storeOperation(set, { log: "Failed to fetch games:", fallback: "Failed to fetch games", reset }, async () => {
      if (first) {
        // The first screenful is drawn from the first rows; the rest is asked for once it is painted.
        // One after the other (at start both come from the selects the first script sent).
        const page = await GameService.getGames(FIRST_PAGE);
        const total = await GameService.countGames();
        if (page.length >= total) return set({ games: page, total: undefined, error: null });
        set({ games: page, total, loading: false, error: null });
        await painted();
        await delay(REST_AFTER_MS);
      }
      set({ games: await GameService.getGames(), total: undefined, error: null });
    });
  },

  fetchGame: async (id) => {
    await storeOperation(set, { log: "Failed to fetch game:", fallback: "Failed to fetch game" }, async () => {
      set({ games: await GameService.getGame(id), total: undefined, error: null });
    });
  },

  createGame: (record) =>
    storeOperation(set, { log: "Failed to create game:", fallback: "Failed to create game", passOn: true }, async () => {
      const game = await GameService.addGame(record);
      if (!game) throw new Error("Failed to create game - no result returned");
      set((state) => ({ games: [...state.games, game], error: null }));
      return game;
    }),

  editGame: async (record) => {
    await storeOperation(set, { log: "Failed to edit game:", fallback: "Failed to edit game" }, async () => {
      await GameService.updateGame(forWrite(record, get().games));
    });
  },

  deleteGame: async (record) => {
    await storeOperation(set, { log: "Failed to delete game:", fallback: "Failed to delete game" }, async () => {
      await GameService.deleteGame(record);
    });
  },
}));

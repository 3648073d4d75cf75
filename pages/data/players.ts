import { asc, eq } from "drizzle-orm";
import { create } from "zustand";
import { db, query } from "./gateway";
import { players, type Player } from "./schema";
import { generateSnowflake } from "./snowflake";
import { idOf, storeOperation, type OperationState } from "./store";
import { forWrite, readRecords } from "./stored";

const read = (rows: unknown[]) => readRecords<Player>("players", rows);

/** What a new player is made from; other members are ignored. */
export interface NewPlayer {
  name?: string;
}

export type PlayerUpdate = Partial<Player>;

export const PlayerService = {
  async addPlayer(record: NewPlayer): Promise<Player> {
    try {
      const snowflake = generateSnowflake().toString();
      await query(db().insert(players).values({ name: record.name as string, snowflake, data: { bio: "" } }));
      const rows = read(await query(db().select().from(players).where(eq(players.snowflake, snowflake)).limit(1)));
      const player = rows[0];
      if (!player) throw new Error("Failed to create player - no result returned");
      return player;
    } catch (failure) {
      console.error("Error in addPlayer:", failure);
      throw new Error("Failed to process player");
    }
  },

  getPlayer(id: number): Promise<Player[]> {
    return query(db().select().from(players).where(eq(players.id, id))).then(read);
  },

  /** Every player, or the first `limit` of them. */
  async getPlayers(limit?: number): Promise<Player[]> {
    try {
      const all = db().select().from(players).orderBy(asc(players.name));
      return read(await query(limit === undefined ? all : all.limit(limit)));
    } catch (failure) {
      console.error("Error in getPlayers:", failure);
      throw failure;
    }
  },

  /**
   * Writes every declared field the record carries, timestamps included as given.
   * Members a screen added are ignored by the builder.
   */
  updatePlayer(record: PlayerUpdate): Promise<Player[]> {
    return query(db().update(players).set(record).where(eq(players.id, idOf(record))).returning()).then(read);
  },

  deletePlayer(record: { id?: number | null }): Promise<Player[]> {
    return query(db().delete(players).where(eq(players.id, idOf(record))).returning()).then(read);
  },
};

export interface PlayerState extends OperationState {
  players: Player[];
  fetchPlayers(): Promise<void>;
  fetchPlayer(id: number): Promise<void>;
  createPlayer(record: NewPlayer): Promise<Player>;
  editPlayer(record: PlayerUpdate): Promise<void>;
  deletePlayer(record: { id?: number | null }): Promise<void>;
}

export const usePlayerStore = create<PlayerState>()((set, get) => ({
  players: [],
  loading: false,
  error: null,

  fetchPlayers: async () => {
    await storeOperation(set, { log: "Failed to fetch players:", fallback: "Failed to fetch players", reset: { players: [] } }, async () => {
      set({ players: await PlayerService.getPlayers(), error: null });
    });
  },

  fetchPlayer: async (id) => {
    await storeOperation(set, { log: "Failed to fetch player:", fallback: "Failed to fetch player" }, async () => {
      set({ players: await PlayerService.getPlayer(id), error: null });
    });
  },

  createPlayer: (record) =>
    storeOperation(set, { log: "Failed to create player:", fallback: "Failed to create player", passOn: true }, async () => {
      const player = await PlayerService.addPlayer(record);
      if (!player) throw new Error("Failed to create player - no result returned");
      set((state) => ({ players: [...state.players, player], error: null }));
      return player;
    }),

  editPlayer: async (record) => {
    await storeOperation(set, { log: "Failed to edit player:", fallback: "Failed to edit player" }, async () => {
      await PlayerService.updatePlayer(forWrite(record, get().players));
    });
  },

  deletePlayer: async (record) => {
    await storeOperation(set, { log: "Failed to delete player:", fallback: "Failed to delete player" }, async () => {
      await PlayerService.deletePlayer(record);
    });
  },
}));

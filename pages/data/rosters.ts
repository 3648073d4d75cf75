import { asc, eq } from "drizzle-orm";
import { create } from "zustand";
import { db, query } from "./gateway";
import { BAD_ID } from "./records";
import { rosters, type Roster } from "./schema";
import { generateSnowflake } from "./snowflake";
import { idOf, storeOperation, type OperationState } from "./store";
import { forWrite, readRecords } from "./stored";

const read = (rows: unknown[]) => readRecords<Roster>("rosters", rows);

/** What a new roster is made from; other members are ignored. */
export interface NewRoster {
  name?: string;
  description?: string | null;
  allow?: string[] | null;
  deny?: string[] | null;
  opt_in?: string[] | null;
  opt_out?: string[] | null;
}

export type RosterUpdate = Partial<Roster>;

export const RosterService = {
  async addRoster(record: NewRoster): Promise<Roster> {
    try {
      const snowflake = generateSnowflake().toString();
      await query(
        db().insert(rosters).values({
          name: record.name as string, // a missing name is refused by NOT NULL
          snowflake,
          description: record.description,
          allow: record.allow,
          deny: record.deny,
          opt_in: record.opt_in,
          opt_out: record.opt_out,
        }),
      );
      const rows = read(await query(db().select().from(rosters).where(eq(rosters.snowflake, snowflake))));
      const roster = rows[0];
      if (!roster) throw new Error("Failed to create roster - no result returned");
      return roster;
    } catch (failure) {
      console.error("Error in addRoster:", failure);
      throw new Error("Failed to process roster");
    }
  },

  getRoster(id: number): Promise<Roster[]> {
    return query(db().select().from(rosters).where(eq(rosters.id, id))).then(read);
  },

  /** The statement of the rosters list: every roster by name. */
  inOrder: () => db().select().from(rosters).orderBy(asc(rosters.name)),

  /** Every roster, or the first `limit` of them. */
  async getRosters(limit?: number): Promise<Roster[]> {
    try {
      const all = RosterService.inOrder();
      return read(await query(limit === undefined ? all : all.limit(limit)));
    } catch (failure) {
      console.error("Error in getRosters:", failure);
      throw failure;
    }
  },

  /** Writes the fields the record carries (timestamps as given) and re-reads by snowflake. */
  async updateRoster(record: RosterUpdate): Promise<Roster> {
    try {
      const snowflake = record.snowflake ?? BAD_ID;
      await query(db().update(rosters).set(record).where(eq(rosters.id, idOf(record))));
      const rows = read(await query(db().select().from(rosters).where(eq(rosters.snowflake, snowflake))));
      const roster = rows[0];
      if (!roster) throw new Error("Failed to update roster - no result returned");
      return roster;
    } catch (failure) {
      console.error("Error in updateRoster:", failure);
      throw new Error("Failed to process roster");
    }
  },

  deleteRoster(record: { id?: number | null }): Promise<Roster[]> {
    return query(db().delete(rosters).where(eq(rosters.id, idOf(record))).returning()).then(read);
  },
};

export interface RosterState extends OperationState {
  rosters: Roster[];
  fetchRosters(): Promise<void>;
  fetchRoster(id: number): Promise<void>;
  createRoster(record: NewRoster): Promise<Roster>;
  editRoster(record: RosterUpdate): Promise<Roster>;
  deleteRoster(record: { id?: number | null }): Promise<void>;
}

export const useRosterStore = create<RosterState>()((set, get) => ({
  rosters: [],
  loading: false,
  error: null,

  fetchRosters: async () => {
    await storeOperation(set, { log: "Failed to fetch rosters:", fallback: "Failed to fetch rosters", reset: { rosters: [] } }, async () => {
      set({ rosters: await RosterService.getRosters(), error: null });
    });
  },

  fetchRoster: async (id) => {
    await storeOperation(set, { log: "Failed to fetch roster:", fallback: "Failed to fetch roster" }, async () => {
      set({ rosters: await RosterService.getRoster(id), error: null });
    });
  },

  createRoster: (record) =>
    storeOperation(set, { log: "Failed to create roster:", fallback: "Failed to create roster", passOn: true }, async () => {
      const roster = await RosterService.addRoster(record);
      if (!roster) throw new Error("Failed to create roster - no result returned");
      set((state) => ({ rosters: [...state.rosters, roster], error: null }));
      return roster;
    }),

  // The membership editor saves every change through here and shows the result.
  editRoster: (record) =>
    storeOperation(set, { log: "Failed to edit roster:", fallback: "Failed to edit roster", passOn: true }, async () => {
      const updated = await RosterService.updateRoster(forWrite(record, get().rosters));
      if (!updated) throw new Error("Failed to update roster - no result returned");
      set((state) => ({
        rosters: state.rosters.map((roster) => (roster.snowflake === updated.snowflake ? updated : roster)),
        error: null,
      }));
      return updated;
    }),

  deleteRoster: async (record) => {
    await storeOperation(set, { log: "Failed to delete roster:", fallback: "Failed to delete roster" }, async () => {
      await RosterService.deleteRoster(record);
    });
  },
}));

/** One membership list of a roster. */
export type RosterList = "allow" | "deny" | "opt_in" | "opt_out";

/** The roster with the player appended to a list (once: a second add of the same player changes nothing). */
export function withMember(roster: Roster, list: RosterList, snowflake: string): Roster {
  const old = roster[list] ?? [];
  return old.includes(snowflake) ? roster : { ...roster, [list]: [...old, snowflake] };
}

/** The roster with every occurrence of the player taken out of a list. */
export function withoutMember(roster: Roster, list: RosterList, snowflake: string): Roster {
  return { ...roster, [list]: (roster[list] ?? []).filter((entry) => entry !== snowflake) };
}

// Per roster snowflake: the roster the next change builds on, once the saves
// before it have come back.
const pendingRosters = new Map<string, Promise<Roster>>();

/**
 * Saves one change of a roster's membership. Saves of the same roster run one
 * after another, and each change is applied to the roster as the previous save
 * stored it (or, with none pending, to the roster given), so quick changes made
 * before the earlier saves answered are all kept. A failed save leaves the base
 * of the next change as it was.
 */
export function changeRoster(current: Roster, change: (roster: Roster) => Roster): Promise<Roster> {
  const key = current.snowflake;
  const base = pendingRosters.get(key) ?? Promise.resolve(current);
  const saved = base.then((roster) => useRosterStore.getState().editRoster(change(roster)));
  const next = saved.catch(() => base);
  pendingRosters.set(key, next);
  void next.then(() => {
    if (pendingRosters.get(key) === next) pendingRosters.delete(key);
  });
  return saved;
}

import { useExperienceStore, type Selected } from "./experience";
import { useGameStore } from "./games";
import { usePlayerStore } from "./players";
import { useRosterStore } from "./rosters";
import type { Game, Player, Roster } from "./schema";
import { withReset, type Damage, type StoredTable } from "./stored";

export type RepairKind = "game" | "player" | "roster";

const TABLE: Record<RepairKind, StoredTable> = { game: "games", player: "players", roster: "rosters" };

// Each kind's own store update, then its list again, so the record is read anew.
const STORES = {
  game: {
    list: () => useGameStore.getState().games,
    edit: (record: Game) => useGameStore.getState().editGame(record),
    error: () => useGameStore.getState().error,
    reload: async () => {
      await useGameStore.getState().fetchGames();
      return useGameStore.getState().games;
    },
  },
  player: {
    list: () => usePlayerStore.getState().players,
    edit: (record: Player) => usePlayerStore.getState().editPlayer(record),
    error: () => usePlayerStore.getState().error,
    reload: async () => {
      await usePlayerStore.getState().fetchPlayers();
      return usePlayerStore.getState().players;
    },
  },
  roster: {
    list: () => useRosterStore.getState().rosters,
    edit: (record: Roster) => useRosterStore.getState().editRoster(record).then(() => undefined),
    error: () => useRosterStore.getState().error,
    reload: async () => {
      await useRosterStore.getState().fetchRosters();
      return useRosterStore.getState().rosters;
    },
  },
} as const;

/**
 * Resets one damaged value of a record to its default through the kind's normal
 * update, then reloads the kind's list and, when the record is selected, the
 * selection. Resolves with null, or the failure text.
 */
export async function resetDamage(kind: RepairKind, record: Game | Player | Roster, damage: Damage): Promise<string | null> {
  const store = STORES[kind];
  // The store's own copy: a screen's copy may carry members of its own.
  const list: (Game | Player | Roster)[] = store.list();
  const stored = list.find((item) => item.id === record.id) ?? record;
  const fixed = withReset(TABLE[kind], stored, damage);
  try {
    await (store.edit as (record: Game | Player | Roster) => Promise<void>)(fixed);
  } catch (failure) {
    return failure instanceof Error ? failure.message : String(failure);
  }
  const failure = store.error();
  if (failure) return failure;
  const reloaded: (Game | Player | Roster)[] = await store.reload();
  const experience = useExperienceStore.getState();
  const selected = (experience.experience.selected as Partial<Record<RepairKind, { id?: number }>>)[kind];
  if (selected && selected.id === record.id) {
    const fresh = reloaded.find((item) => item.id === record.id);
    if (fresh) experience.setExpSelected({ [kind]: fresh } as Selected);
  }
  return null;
}

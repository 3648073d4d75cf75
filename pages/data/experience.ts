import { create } from "zustand";
import { useGameStore } from "./games";
import { usePlayerStore } from "./players";
import { useRosterStore } from "./rosters";
import type { Game, Player, Roster } from "./schema";

export type ViewName = "home" | "game" | "players" | "player" | "rosters" | "roster" | "data";
export type ModalName =
  | "none"
  | "newGame"
  | "editGame"
  | "deleteGame"
  | "newPlayer"
  | "editPlayer"
  | "deletePlayer"
  | "newRoster"
  | "editRoster"
  | "deleteRoster"
  | "displayTable";

/** The record being worked on, under its kind; a copy taken when it was selected. */
export type Selected = { game: Game } | { player: Player } | { roster: Roster } | Record<string, never>;
export type SelectedRecord = Game | Player | Roster;

export interface ExperienceState {
  view: ViewName;
  modal: ModalName;
  selected: Selected;
}

export const INITIAL_EXPERIENCE: ExperienceState = { view: "home", modal: "none", selected: {} };

export const RECORD_MODALS = {
  game: { edit: "editGame", delete: "deleteGame" },
  player: { edit: "editPlayer", delete: "deletePlayer" },
  roster: { edit: "editRoster", delete: "deleteRoster" },
} as const satisfies Record<string, { edit: ModalName; delete: ModalName }>;

export interface ExperienceStoreState {
  experience: ExperienceState;
  setExpView(view: ViewName): void;
  setExpModal(modal: ModalName): void;
  setExpSelected(selected: Selected): void;
}

export const useExperienceStore = create<ExperienceStoreState>()((set) => ({
  experience: INITIAL_EXPERIENCE,
  setExpView: (view) => set((state) => ({ experience: { ...state.experience, view } })),
  setExpModal: (modal) => set((state) => ({ experience: { ...state.experience, modal } })),
  setExpSelected: (selected) => set((state) => ({ experience: { ...state.experience, selected } })),
}));

export type RecordListKind = "games" | "players" | "rosters";

/**
 * The store's current copy of the selected record of a kind (matched by id), or
 * null when nothing of that kind is selected or it has left the store's list.
 */
export function selectedRecord(kind: "games", selected?: Selected): Game | null;
export function selectedRecord(kind: "players", selected?: Selected): Player | null;
export function selectedRecord(kind: "rosters", selected?: Selected): Roster | null;
export function selectedRecord(
  kind: RecordListKind,
  selected: Selected = useExperienceStore.getState().experience.selected,
): SelectedRecord | null {
  const singular = kind.slice(0, -1); // "games" → "game"
  const record = (selected as Partial<Record<string, SelectedRecord>>)[singular];
  if (!record) return null;
  const list: SelectedRecord[] =
    kind === "games"
      ? useGameStore.getState().games
      : kind === "players"
        ? usePlayerStore.getState().players
        : useRosterStore.getState().rosters;
  return list.find((item) => item.id === record.id) ?? null;
}

/** The selected record itself, or undefined when nothing is selected. */
export function firstSelected(selected: Selected | null | undefined): SelectedRecord | undefined {
  if (!selected) return undefined;
  return Object.values(selected)[0] as SelectedRecord | undefined;
}

export type RecordKind = "game" | "player" | "roster" | "null";

/** Tells a record's kind by its members: rosters have `allow`, games have `roster`. */
export function recordKind(record: object | null | undefined): RecordKind {
  if (!record) return "null";
  if ("allow" in record) return "roster";
  if ("roster" in record) return "game";
  return "player";
}

const LIST_VIEW: Record<RecordKind, ViewName> = { game: "home", player: "players", roster: "rosters", null: "home" };

/** Back to the list of the record's kind, with no dialog and nothing selected. */
export function closeSelection(
  record: object | null | undefined,
  setExpView: (view: ViewName) => void,
  setExpModal: (modal: ModalName) => void,
  setExpSelected: (selected: Selected) => void,
): void {
  setExpView(LIST_VIEW[recordKind(record)]);
  setExpModal("none");
  setExpSelected({});
}

/** The first record of the list with the snowflake; undefined when there is none. */
export function findBySnowflake<T extends { snowflake: string }>(
  snowflake: string,
  list: readonly T[] | null | undefined,
): T | undefined {
  return list?.find((item) => item.snowflake === snowflake);
}

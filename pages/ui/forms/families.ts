import type { z } from "zod";
import { useGameStore } from "../../data/games";
import type { ViewName } from "../../data/experience";
import { usePlayerStore } from "../../data/players";
import { DEFAULT_GAME, DEFAULT_PLAYER, DEFAULT_ROSTER, type Game, type Player, type Roster } from "../../data/records";
import { useRosterStore } from "../../data/rosters";
import { gameSchema, playerSchema, rosterEditSchema, rosterSchema } from "../../data/validation";

export type FormAction = "new" | "edit" | "delete";
type AnyRecord = Partial<Game> | Partial<Player> | Partial<Roster>;

/** What differs between the game, player and roster forms. */
export interface FormFamily {
  key: "game" | "player" | "roster";
  listKind: "games" | "players" | "rosters";
  defaults: AnyRecord;
  listView: ViewName;
  detailView: ViewName;
  titles: Record<FormAction, string>;
  fields: { label: string; name: "name" | "description" }[];
  deleteLabel: string;
  schema: (action: "new" | "edit") => z.ZodTypeAny;
  fallbacks: { delete: string; edit: string; create: string; other: string };
  createdText: string;
  /** The store's operation state, read after each operation. */
  status: () => { loading: boolean; error: string | null };
  useStatus: () => { loading: boolean; error: string | null };
  create: (record: AnyRecord) => Promise<AnyRecord | undefined>;
  edit: (record: AnyRecord) => Promise<unknown>;
  remove: (record: AnyRecord) => Promise<unknown>;
  /** Loads started when the form opens, with the selected record's id. */
  load: (id: number | undefined) => void;
  /** A create must hand back the record it made. */
  createNeedsRecord: boolean;
}

const useGameLoading = () => useGameStore((state) => state.loading);
const useGameError = () => useGameStore((state) => state.error);
const usePlayerLoading = () => usePlayerStore((state) => state.loading);
const usePlayerError = () => usePlayerStore((state) => state.error);
const useRosterLoading = () => useRosterStore((state) => state.loading);
const useRosterError = () => useRosterStore((state) => state.error);

export const GAME_FAMILY: FormFamily = {
  key: "game",
  listKind: "games",
  defaults: DEFAULT_GAME,
  listView: "home",
  detailView: "game",
  titles: { new: "Create Game", edit: "Edit Game", delete: "Delete Game" },
  fields: [
    { label: "Game Name", name: "name" },
    { label: "Description", name: "description" },
  ],
  deleteLabel: "Type the name of the game to confirm deletion",
  schema: () => gameSchema,
  fallbacks: { delete: "Failed to delete game", edit: "Failed to edit game", create: "Failed to create game", other: "Failed to process game" },
  createdText: "SET TO THIS GAME",
  status: () => useGameStore.getState(),
  useStatus: () => ({ loading: useGameLoading(), error: useGameError() }),
  create: (record) => useGameStore.getState().createGame(record as Partial<Game>),
  edit: (record) => useGameStore.getState().editGame(record as Partial<Game>),
  remove: (record) => useGameStore.getState().deleteGame(record),
  load: (id) => {
    void useRosterStore.getState().fetchRosters();
    if (id !== undefined) void useGameStore.getState().fetchGame(id);
  },
  createNeedsRecord: false,
};

export const PLAYER_FAMILY: FormFamily = {
  key: "player",
  listKind: "players",
  defaults: DEFAULT_PLAYER,
  listView: "players",
  detailView: "player",
  titles: { new: "Create Player", edit: "Edit Player", delete: "Delete Player" },
  fields: [{ label: "Player Name", name: "name" }],
  deleteLabel: "Type the name of the player to confirm deletion",
  schema: () => playerSchema,
  fallbacks: { delete: "Failed to delete player", edit: "Failed to edit player", create: "Failed to create player", other: "Failed to process player" },
  createdText: "SET TO THIS PLAYER",
  status: () => usePlayerStore.getState(),
  useStatus: () => ({ loading: usePlayerLoading(), error: usePlayerError() }),
  create: (record) => usePlayerStore.getState().createPlayer(record as Partial<Player>),
  edit: (record) => usePlayerStore.getState().editPlayer(record as Partial<Player>),
  remove: (record) => usePlayerStore.getState().deletePlayer(record),
  load: (id) => {
    if (id !== undefined) void usePlayerStore.getState().fetchPlayer(id);
  },
  createNeedsRecord: true,
};

export const ROSTER_FAMILY: FormFamily = {
  key: "roster",
  listKind: "rosters",
  defaults: DEFAULT_ROSTER,
  listView: "rosters",
  detailView: "roster",
  titles: { new: "Create Roster", edit: "Edit Roster", delete: "Delete Roster" },
  fields: [
    { label: "Roster Name", name: "name" },
    { label: "Description", name: "description" },
  ],
  deleteLabel: "Type the name of the roster to confirm deletion",
  schema: (action) => (action === "edit" ? rosterEditSchema : rosterSchema),
  fallbacks: { delete: "Failed to delete roster", edit: "Failed to edit roster", create: "Failed to create roster", other: "Failed to process roster" },
  createdText: "SET TO THIS ROSTER",
  status: () => useRosterStore.getState(),
  useStatus: () => ({ loading: useRosterLoading(), error: useRosterError() }),
  create: (record) => useRosterStore.getState().createRoster(record as Partial<Roster>),
  edit: (record) => useRosterStore.getState().editRoster(record as Partial<Roster>),
  remove: (record) => useRosterStore.getState().deleteRoster(record),
  load: (id) => {
    if (id !== undefined) void useRosterStore.getState().fetchRoster(id);
  },
  createNeedsRecord: false,
};

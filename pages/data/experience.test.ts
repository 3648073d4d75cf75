import { beforeEach, describe, expect, it } from "vitest";
import { resetStores } from "../test/page";
import {
  INITIAL_EXPERIENCE,
  RECORD_MODALS,
  closeSelection,
  findBySnowflake,
  firstSelected,
  recordKind,
  selectedRecord,
  useExperienceStore,
} from "./experience";
import { useGameStore } from "./games";
import { usePlayerStore } from "./players";
import { useRosterStore } from "./rosters";
import type { Game, Player, Roster } from "./schema";

const stamp = { created_at: "2025-03-01 12:00:00", updated_at: "2025-03-01 12:00:00" };
const game: Game = { id: 5, snowflake: "132633958809604096", name: "Pinball", description: null, data: null, roster: null, ...stamp };
const player: Player = { id: 5, snowflake: "132633958809604097", name: "Ann", data: { bio: "" }, ...stamp };
const roster: Roster = {
  id: 5, snowflake: "132633958809604098", name: "Team", description: "", allow: [], deny: [], opt_in: [], opt_out: [], ...stamp,
};
const experience = () => useExperienceStore.getState().experience;

beforeEach(resetStores);

describe("ExperienceStore", () => {
  it("starts on the games list with no dialog and nothing selected", () => {
    expect(experience()).toEqual({ view: "home", modal: "none", selected: {} });
    expect(INITIAL_EXPERIENCE).toEqual(experience());
  });

  it("changes one member per setter", () => {
    const { setExpView, setExpModal, setExpSelected } = useExperienceStore.getState();
    setExpSelected({ game });
    setExpModal("editGame");
    expect(experience()).toEqual({ view: "home", modal: "editGame", selected: { game } });
    setExpView("game");
    expect(experience()).toEqual({ view: "game", modal: "editGame", selected: { game } });
    setExpSelected({ player });
    expect(experience()).toEqual({ view: "game", modal: "editGame", selected: { player } });
  });

  it("maps each kind to its edit and delete dialogs", () => {
    expect(RECORD_MODALS).toEqual({
      game: { edit: "editGame", delete: "deleteGame" },
      player: { edit: "editPlayer", delete: "deletePlayer" },
      roster: { edit: "editRoster", delete: "deleteRoster" },
    });
  });
});

describe("selection functions", () => {
  it.each([
    ["a game, even with a null roster", game, "game"],
    ["a roster", roster, "roster"],
    ["a player", player, "player"],
    ["a player with screen-added members", { ...player, avatar: "x" }, "player"],
    ["nothing", null, "null"],
    ["undefined", undefined, "null"],
  ])("recordKind of %s", (_, record, kind) => {
    expect(recordKind(record)).toBe(kind);
  });

  it.each([
    [game, "home"],
    [player, "players"],
    [roster, "rosters"],
    [undefined, "home"],
  ] as const)("closeSelection goes back to the list of %o", (record, view) => {
    const { setExpView, setExpModal, setExpSelected } = useExperienceStore.getState();
    setExpView("roster");
    setExpModal("deleteRoster");
    setExpSelected({ roster });
    closeSelection(record, setExpView, setExpModal, setExpSelected);
    expect(experience()).toEqual({ view, modal: "none", selected: {} });
  });

  it("firstSelected gives the selected record or nothing", () => {
    expect(firstSelected({ roster })).toBe(roster);
    expect(firstSelected({})).toBeUndefined();
    expect(firstSelected(undefined)).toBeUndefined();
  });

  it("selectedRecord gives the store's current copy, by id", () => {
    const current = { ...game, name: "Pinball Deluxe" };
    useGameStore.setState({ games: [{ ...game, id: 4 }, current] });
    useExperienceStore.getState().setExpSelected({ game });
    expect(selectedRecord("games")).toBe(current);
    expect(selectedRecord("players")).toBeNull();
    useGameStore.setState({ games: [] });
    expect(selectedRecord("games")).toBeNull();
  });

  it("selectedRecord reads the players and rosters lists for their kinds", () => {
    usePlayerStore.setState({ players: [player] });
    useRosterStore.setState({ rosters: [roster] });
    expect(selectedRecord("players", { player })).toBe(player);
    expect(selectedRecord("rosters", { roster })).toBe(roster);
    expect(selectedRecord("rosters", { player })).toBeNull();
    expect(selectedRecord("games", {})).toBeNull();
  });

  it("findBySnowflake gives the first match", () => {
    const twin = { ...player, id: 6 };
    expect(findBySnowflake(player.snowflake, [game, player, twin])).toBe(player);
    expect(findBySnowflake("nope", [player])).toBeUndefined();
    expect(findBySnowflake(player.snowflake, undefined)).toBeUndefined();
  });
});

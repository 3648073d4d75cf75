// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { useExperienceStore } from "../../data/experience";
import { useGameStore } from "../../data/games";
import { usePlayerStore } from "../../data/players";
import type { Game, Roster } from "../../data/records";
import { useRosterStore } from "../../data/rosters";
import { usePage } from "../../test/page";
import { render } from "../../test/render";
import { memberships, PlayerView } from "./PlayerView";

const RENEE = "132633958809604300";
const roster = (snowflake: string, name: string, allow: string[] | null, deny: string[] | null) => ({ snowflake, name, allow, deny }) as Roster;
const game = (snowflake: string, name: string, ruledBy: string | null) => ({ snowflake, name, roster: ruledBy }) as Game;

describe("where a player is named", () => {
  const rosters = [
    roster("r1", "Friday League", [RENEE, "x"], []),
    roster("r2", "Banned at Night", ["y"], [RENEE]),
    roster("r3", "Named and banned", [RENEE], [RENEE]),
    roster("r4", "Others", ["y"], null),
    roster("r5", "Damaged lists", null, null),
  ];
  const games = [
    game("g1", "Pinball", "r1"),
    game("g2", "Air Hockey", "r2"),
    game("g3", "Darts", "r3"),
    game("g4", "Skee-Ball", "r4"),
    game("g5", "No roster", null),
    game("g6", "Maximilian Alexander von Hohenberg-Schillingsfürst Cup", "r1"),
  ];
  it.each<[keyof ReturnType<typeof memberships>, string[]]>([
    ["includedRosters", ["Friday League"]],
    // A ban wins over being named a participant.
    ["bannedRosters", ["Banned at Night", "Named and banned"]],
    ["includedGames", ["Pinball", "Maximilian Alexander von Hohenberg-Schillingsfürst Cup"]],
    ["bannedGames", ["Air Hockey", "Darts"]],
  ])("%s: %j", (part, names) => {
    expect(memberships(RENEE, games, rosters)[part].map((r) => r.name)).toEqual(names);
  });

  describe("the player view", () => {
    usePage();
    let view: ReturnType<typeof render> | undefined;
    afterEach(() => {
      view?.unmount();
      view = undefined;
    });

    it("lists the games and rosters that include or ban the player, and opens them", async () => {
      const renee = (await usePlayerStore.getState().createPlayer({ name: "Renée Roux" }))!;
      const ban = await useRosterStore.getState().createRoster({ name: "Çağla's Night", description: "", allow: [], deny: [renee.snowflake], opt_in: [], opt_out: [] });
      const created = await useGameStore.getState().createGame({ name: "Air Hockey", description: "" });
      await useGameStore.getState().editGame({ ...created, roster: ban.snowflake });
      await useGameStore.getState().fetchGames();
      useExperienceStore.getState().setExpSelected({ player: renee });
      view = render(<PlayerView />);
      const section = (heading: string) => view!.container.querySelector(`[data-section="${heading}"]`)?.textContent;
      await vi.waitFor(() => expect(section("Banned in Rosters")).toBe("Banned in RostersÇağla's Night"));
      expect(section("Banned in Games")).toBe("Banned in GamesAir Hockey");
      expect(section("Included in Games")).toBe("Included in GamesNo games found.");
      expect(section("Included in Rosters")).toBe("Included in RostersNo rosters found.");
      view.container.querySelector<HTMLButtonElement>('[data-section="Banned in Games"] button')!.click();
      expect(useExperienceStore.getState().experience.view).toBe("game");
      expect(useExperienceStore.getState().experience.selected).toMatchObject({ game: { name: "Air Hockey" } });
    });
  });
});

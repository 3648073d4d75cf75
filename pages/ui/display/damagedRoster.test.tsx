// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { useGameStore } from "../../data/games";
import { usePlayerStore } from "../../data/players";
import { eligiblePlayers } from "../../data/ranking";
import { useRosterStore } from "../../data/rosters";
import { usePage } from "../../test/page";
import { render, settle } from "../../test/render";
import { GameCard } from "../lists/GameCard";
import { LaunchPanel } from "./LaunchPanel";

beforeAll(() => {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
});

let view: ReturnType<typeof render> | undefined;
afterEach(() => {
  view?.unmount();
  view = undefined;
  vi.restoreAllMocks();
});

// A roster's lists as another program may leave them: each case is one roster of a game.
const CASES: [what: string, allow: string, deny: string, damaged: boolean][] = [
  ["participants that are not JSON", "'{oops'", "'[]'", true],
  ["bans that are a text, not a list", "'[]'", `'"Ève Lâm"'`, true],
  ["lists as written", "'[]'", "'[\"200\"]'", false],
];

describe("a game whose roster cannot be read", () => {
  const page = usePage();

  it.each(CASES)("a roster with %s: its game marked on the card and above the entry, which then offers no one, only when damaged", async (_, allow, deny, damaged) => {
    await page.host().sql(
      `insert into players (snowflake, name) values ('100', 'Ève Lâm'), ('200', 'Maximilian Alexander von Hohenberg-Schillingsfürst');` +
        `insert into rosters (snowflake, name, allow, deny) values ('300', 'Ấu Night Crew', ${allow}, ${deny});` +
        `insert into games (snowflake, name, roster) values ('400', 'Ǻ Pinball', '300')`,
    );
    await Promise.all([useGameStore.getState().fetchGames(), usePlayerStore.getState().fetchPlayers(), useRosterStore.getState().fetchRosters()]);
    const game = useGameStore.getState().games[0]!;
    expect(eligiblePlayers(game).map((p) => p.name)).toEqual(damaged ? [] : ["Ève Lâm"]);

    view = render(<GameCard item={{ ...game, handleClick: () => {} }} />);
    expect(view.container.querySelectorAll("button[data-damaged]")).toHaveLength(damaged ? 1 : 0);
    view.unmount();

    view = render(<LaunchPanel gameData={game} />);
    await settle();
    const note = view.container.querySelector('[data-testid="damaged-roster"]');
    if (!damaged) return expect(note).toBeNull();
    expect(note!.textContent).toMatch(/^This game's roster “Ấu Night Crew” cannot be read \((Participants|Banned players): .+\): no player can be entered until it is mended\.Damaged data$/);
  });
});

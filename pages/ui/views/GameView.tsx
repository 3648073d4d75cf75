import { lazy, Suspense, useEffect, useState } from "react";
import { useExperienceStore } from "../../data/experience";
import type { Game } from "../../data/records";
import { LaunchPanel } from "../display/LaunchPanel";
import { GameDisplayConfigEditor } from "../forms/GameDisplayConfigEditor";
import { GameLayoutEditor } from "../forms/GameLayoutEditor";
import { takeResumedTab, useGameTab } from "../../data/restart";
import { mayLeaveEditor } from "../../data/unsaved";
import { IconButton, type IconKey } from "../main/IconButton";

export type GameTab = "launch" | "config" | "layout" | "scores";

// The score list (and its list library) loads when first opened, not with the games list.
const GameScores = lazy(() => import("./GameScores"));

const TABS: { tab: GameTab; label: string; icon: IconKey }[] = [
  { tab: "launch", label: "Launch", icon: "launch" },
  { tab: "config", label: "Config", icon: "config" },
  { tab: "layout", label: "Layout", icon: "layout" },
  { tab: "scores", label: "Scores", icon: "scores" },
];

// A screen that opens a game straight at its score list (a player's view) leaves it here.
let pending: { game: string; player: string } | null = null;

/** Opens the game's view at its Scores tab, filtered to one player. */
export function openGameScores(game: Game, player: string): void {
  pending = { game: game.snowflake, player };
  const experience = useExperienceStore.getState();
  experience.setExpSelected({ game });
  experience.setExpView("game");
}

// Contents of the tabs: the launch panel (with the game as `gameData`), the
// display settings editor, the appearance editor and the score list.
function TabPanel({ tab, game, player }: { tab: GameTab; game: Partial<Game>; player: string }) {
  return (
    <div data-tab={tab} className="h-full w-full">
      {tab === "launch" ? (
        <LaunchPanel gameData={game} />
      ) : tab === "config" ? (
        <GameDisplayConfigEditor />
      ) : tab === "layout" ? (
        <GameLayoutEditor />
      ) : (
        <Suspense fallback={<p className="p-6 text-slate-300">Loading...</p>}>
          <GameScores game={game} player={player} />
        </Suspense>
      )}
    </div>
  );
}

function resumedTab(game: string | undefined): GameTab | undefined {
  const tab = takeResumedTab(game);
  return TABS.find((entry) => entry.tab === tab)?.tab;
}

function GamePanel({ game }: { game: Partial<Game> }) {
  const [start] = useState(() => {
    const wanted = pending && pending.game === game.snowflake ? pending : null;
    pending = null;
    return wanted;
  });
  // After a crash of the page, the screen comes back at the tab it showed.
  const [tab, setTab] = useState<GameTab>(() => (start ? "scores" : resumedTab(game.snowflake) ?? "launch"));
  useEffect(() => {
    useGameTab.setState({ tab });
    return () => useGameTab.setState({ tab: null });
  }, [tab]);
  return (
    <div className="flex h-full w-full">
      <div role="tablist" aria-orientation="vertical" className="flex min-w-20 flex-col items-center gap-4 border-r border-slate-800 py-4">
        {TABS.map((entry) => (
          <div
            key={entry.tab}
            role="tab"
            aria-selected={tab === entry.tab}
            onClick={() => entry.tab !== tab && mayLeaveEditor() && setTab(entry.tab)}
            className="flex cursor-pointer flex-col items-center gap-1 text-slate-300 hover:text-white"
          >
            <IconButton uiIcon={entry.icon} size="30" isSelected={tab === entry.tab} label={entry.label} />
            <span className="text-xs">{entry.label}</span>
          </div>
        ))}
      </div>
      <div role="tabpanel" className="flex min-w-0 flex-1 items-center justify-center overflow-auto">
        <TabPanel tab={tab} game={game} player={start?.player ?? ""} />
      </div>
    </div>
  );
}

/** A game's detail: the launch, config, layout and scores tabs. */
export function GameView() {
  const game = useExperienceStore((state) => ("game" in state.experience.selected ? state.experience.selected.game : undefined));
  const shown: Partial<Game> = game ?? { name: "", id: undefined };
  // A different game (or a renamed one) starts again on the first tab.
  return <GamePanel key={`${shown.id}:${shown.name}`} game={shown} />;
}

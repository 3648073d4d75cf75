import { useState } from "react";
import { useExperienceStore } from "../../data/experience";
import type { Game } from "../../data/records";
import { LaunchPanel } from "../display/LaunchPanel";
import { GameDisplayConfigEditor } from "../forms/GameDisplayConfigEditor";
import { GameLayoutEditor } from "../forms/GameLayoutEditor";
import { mayLeaveEditor } from "../forms/unsaved";
import { IconButton, type IconKey } from "../main/IconButton";

export type GameTab = "launch" | "config" | "layout";

const TABS: { tab: GameTab; label: string; icon: IconKey }[] = [
  { tab: "launch", label: "Launch", icon: "launch" },
  { tab: "config", label: "Config", icon: "config" },
  { tab: "layout", label: "Layout", icon: "layout" },
];

// Contents of the three tabs: the launch panel (with the game as `gameData`),
// the display settings editor and the appearance editor.
function TabPanel({ tab, game }: { tab: GameTab; game: Partial<Game> }) {
  return (
    <div data-tab={tab} className="h-full w-full">
      {tab === "launch" ? <LaunchPanel gameData={game} /> : tab === "config" ? <GameDisplayConfigEditor /> : <GameLayoutEditor />}
    </div>
  );
}

function GamePanel({ game }: { game: Partial<Game> }) {
  const [tab, setTab] = useState<GameTab>("launch");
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
        <TabPanel tab={tab} game={game} />
      </div>
    </div>
  );
}

/** A game's detail: the launch, config and layout tabs. */
export function GameView() {
  const game = useExperienceStore((state) => ("game" in state.experience.selected ? state.experience.selected.game : undefined));
  const shown: Partial<Game> = game ?? { name: "", id: undefined };
  // A different game (or a renamed one) starts again on the first tab.
  return <GamePanel key={`${shown.id}:${shown.name}`} game={shown} />;
}

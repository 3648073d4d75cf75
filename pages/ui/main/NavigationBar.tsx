import { useExperienceStore, type ViewName } from "../../data/experience";
import { mayLeaveEditor } from "../../data/unsaved";
import { IconButton, type IconKey } from "./IconButton";

const ENTRIES: { label: string; icon: IconKey; view: ViewName }[] = [
  { label: "Games", icon: "game", view: "home" },
  { label: "Players", icon: "person", view: "players" },
  { label: "Rosters", icon: "roster", view: "rosters" },
  { label: "Data", icon: "data", view: "data" },
];

/** The left rail: the three lists and the data screen (backups, imports, exports). */
export function NavigationBar({ view }: { view: string }) {
  const setExpView = useExperienceStore((state) => state.setExpView);
  const setExpSelected = useExperienceStore((state) => state.setExpSelected);
  return (
    <nav aria-label="Lists" className="flex min-w-20 w-20 shrink-0 flex-col items-center gap-4 border-r border-slate-700 bg-slate-900 py-4">
      {ENTRIES.map((entry) => (
        // The whole entry is the target; the round button inside carries the keyboard focus.
        <div
          key={entry.view}
          onClick={() => {
            if (!mayLeaveEditor()) return;
            setExpView(entry.view);
            setExpSelected({});
          }}
          className="flex cursor-pointer flex-col items-center gap-1 text-slate-300 hover:text-white"
        >
          <IconButton uiIcon={entry.icon} isSelected={view === entry.view} label={entry.label} />
          <span className="text-xs">{entry.label}</span>
        </div>
      ))}
    </nav>
  );
}

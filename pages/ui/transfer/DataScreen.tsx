import { useEffect, useRef, useState } from "react";
import { useGameStore } from "../../data/games";
import Backups from "./Backups";
import Exports from "./Exports";
import Imports from "./Imports";
import type { Report } from "./parts";

// The operator's data as files: backups and restores, CSV exports and imports.

/** The "Data" screen of the rail. */
export default function DataScreen() {
  const [outcome, setOutcome] = useState<{ text: string; failed: boolean }>({ text: "", failed: false });
  const report: Report = (text, failed = false) => setOutcome({ text, failed });
  const line = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (useGameStore.getState().games.length === 0) void useGameStore.getState().fetchGames();
  }, []);
  // An outcome is said where it is seen: the line is brought into view, from an import at the
  // foot of the screen too.
  useEffect(() => {
    if (outcome.text) line.current?.scrollIntoView?.({ block: "nearest" });
  }, [outcome]);
  return (
    <div className="flex h-full w-full flex-col gap-4 overflow-auto p-6">
      {/* Long paths wrap between words where they can, and inside a word only where they must. */}
      <div ref={line}>
        {outcome.failed ? (
          <p role="alert" className="min-h-6 text-sm [overflow-wrap:anywhere] text-red-300">
            {outcome.text}
          </p>
        ) : (
          <p role="status" className="min-h-6 text-sm [overflow-wrap:anywhere] text-slate-200">
            {outcome.text}
          </p>
        )}
      </div>
      <Backups report={report} />
      <Exports report={report} />
      <Imports report={report} />
    </div>
  );
}

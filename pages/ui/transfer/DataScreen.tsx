import { useEffect, useState } from "react";
import { useGameStore } from "../../data/games";
import Backups from "./Backups";
import Exports from "./Exports";
import Imports from "./Imports";

// The operator's data as files: backups and restores, CSV exports and imports.

/** The "Data" screen of the rail. */
export default function DataScreen() {
  const [message, setMessage] = useState("");
  useEffect(() => {
    if (useGameStore.getState().games.length === 0) void useGameStore.getState().fetchGames();
  }, []);
  return (
    <div className="flex h-full w-full flex-col gap-4 overflow-auto p-6">
      <p role="status" className="min-h-6 break-all text-sm text-sky-200">
        {message}
      </p>
      <Backups report={setMessage} />
      <Exports report={setMessage} />
      <Imports report={setMessage} />
    </div>
  );
}

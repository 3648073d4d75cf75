import { useEffect, useState } from "react";
import { HighScoreBoard } from "../ui/display/HighScoreTable";
import { followBoard, type BoardRows } from "./boardRows";

/** A game's board in a browser on the network: full window, rows only from the board's event stream. */
export function BoardApp() {
  const [rows, setRows] = useState<BoardRows | null>(null);
  const [connected, setConnected] = useState(true);
  useEffect(() => followBoard(setRows, setConnected), []);
  return (
    <div className="relative min-h-screen w-full bg-black text-white" data-testid="network-board">
      {rows ? (
        <HighScoreBoard game={rows.game?.snowflake ?? ""} record={rows.game} loaded={rows.board} isFullScreen />
      ) : (
        <div className="flex min-h-screen items-center justify-center text-2xl">Connecting…</div>
      )}
      {!connected && (
        <div className="absolute right-2 bottom-2 rounded bg-neutral-800/80 px-2 py-1 text-sm" data-testid="board-offline">
          Reconnecting…
        </div>
      )}
    </div>
  );
}

import { useEffect, useMemo, useState } from "react";
import { HighScoreBoard } from "../ui/display/HighScoreTable";
import { boardInputs, followBoard, type DrawnBoard } from "./boardStream";

/** A game's board in a browser on the network: full window, drawn only from the board's event stream. */
export function BoardApp() {
  const [board, setBoard] = useState<DrawnBoard | "missing" | null>(null);
  const [connected, setConnected] = useState(true);
  useEffect(() => followBoard(setBoard, setConnected), []);
  const inputs = useMemo(() => (board && board !== "missing" ? boardInputs(board) : undefined), [board]);
  return (
    <div className="relative min-h-screen w-full overflow-hidden bg-black text-white" data-testid="network-board">
      {board ? (
        <HighScoreBoard game="" record={inputs?.record} loaded={inputs?.loaded} isFullScreen />
      ) : (
        <div className="flex min-h-screen items-center justify-center text-2xl">Connecting…</div>
      )}
      {!connected && (
        // Over the board, in view: rows kept from before may be stale.
        <div
          role="status"
          className="fixed right-3 bottom-3 z-10 rounded-md bg-neutral-800/90 px-3 py-1.5 text-lg text-white shadow-lg"
          data-testid="board-offline"
        >
          Reconnecting…
        </div>
      )}
    </div>
  );
}

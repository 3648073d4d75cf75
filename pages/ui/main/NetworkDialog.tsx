import * as Dialog from "@radix-ui/react-dialog";
import { useCallback, useEffect, useMemo, useState } from "react";
import { renderSVG } from "uqr";
import { boardPath, boardUrl, DEFAULT_BOARD_PORT, networkState, onViewersChanged, setNetwork, type NetworkState } from "../../data/network";

const inputClass = "rounded-md border border-slate-600 bg-slate-800 px-2 py-1 text-white";
const buttonClass = "rounded-md bg-slate-700 px-3 py-1 hover:bg-slate-600 focus-visible:outline-2 focus-visible:outline-sky-400";

/** "Boards on the network…": the switch, where to listen, the viewers, and the selected game's link. */
export default function NetworkDialog({ game, onClose }: { game?: { snowflake: string; name: string }; onClose: () => void }) {
  const [state, setState] = useState<NetworkState | null>(null);
  const [address, setAddress] = useState("");
  const [port, setPort] = useState(String(DEFAULT_BOARD_PORT));
  const [error, setError] = useState("");
  const [path, setPath] = useState("");

  const reload = useCallback(() => {
    networkState().then((next) => {
      setState(next);
      return next;
    }, (failure) => setError(String(failure)));
  }, []);

  useEffect(() => {
    networkState().then((next) => {
      setState(next);
      setAddress(next.address);
      setPort(String(next.port));
    }, (failure) => setError(String(failure)));
    return onViewersChanged(reload);
  }, [reload]);

  useEffect(() => {
    if (game) boardPath(game.snowflake).then(setPath, (failure) => setError(String(failure)));
  }, [game]);

  const apply = (enabled: boolean) => {
    const number = Number(port);
    if (!/^\d+$/.test(port.trim()) || number < 1 || number > 65535) {
      setError("The port must be a whole number between 1 and 65535");
      return;
    }
    setError("");
    setNetwork(enabled, address.trim(), number).then(setState, (failure) => setError(String(failure)));
  };
  const renew = () => {
    if (game) boardPath(game.snowflake, true).then(setPath, (failure) => setError(String(failure)));
  };

  const enabled = state?.enabled ?? false;
  const url = state && path ? boardUrl(state, path) : "";
  // A phone or a TV opens the link from its camera.
  const qr = useMemo(() => (url ? `data:image/svg+xml;charset=utf-8,${encodeURIComponent(renderSVG(url, { border: 2 }))}` : ""), [url]);
  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/50" />
        <Dialog.Content className="fixed top-1/2 left-1/2 z-40 flex max-h-[85vh] w-[38rem] max-w-[92vw] -translate-x-1/2 -translate-y-1/2 flex-col gap-4 overflow-auto rounded-2xl border border-slate-600 bg-slate-900 p-6 text-white shadow-2xl focus:outline-none">
          <Dialog.Title className="text-xl font-semibold">Boards on the network</Dialog.Title>
          <Dialog.Description className="text-slate-300">
            Off, nothing leaves this machine. On, any browser on the network that has a board's link shows that board, read only.
          </Dialog.Description>
          <label className="flex items-center gap-3">
            <input
              type="checkbox"
              role="switch"
              aria-label="Serve boards on the network"
              checked={enabled}
              onChange={(event) => apply(event.target.checked)}
            />
            Serve boards on the network
          </label>
          <div className="flex flex-wrap items-end gap-3">
            <label className="flex flex-col gap-1">
              Address (empty: every local address)
              <input className={inputClass} aria-label="Address" value={address} onChange={(e) => setAddress(e.target.value)} placeholder="every local address" />
            </label>
            <label className="flex flex-col gap-1">
              Port
              <input className={`${inputClass} w-24`} aria-label="Port" value={port} onChange={(e) => setPort(e.target.value)} inputMode="numeric" />
            </label>
            {enabled && (
              <button type="button" className={buttonClass} onClick={() => apply(true)}>
                Apply
              </button>
            )}
          </div>
          {(error || state?.failure) && (
            <p role="alert" className="text-red-400">
              {error || state?.failure}
            </p>
          )}
          {game && (
            <section className="flex flex-col gap-2">
              <h3 className="font-semibold">Link to the board of {game.name}</h3>
              <code className="break-all rounded bg-slate-800 px-2 py-1" data-testid="board-link">
                {url}
              </code>
              {qr && <img src={qr} alt={`QR code of ${url}`} className="h-40 w-40 self-start bg-white" data-testid="board-qr" />}
              <div>
                <button type="button" className={buttonClass} onClick={renew}>
                  New link
                </button>
              </div>
            </section>
          )}
          <section className="flex flex-col gap-1">
            <h3 className="font-semibold">Connected viewers ({state?.viewers.length ?? 0})</h3>
            <ul data-testid="network-viewers" className="text-slate-300">
              {state?.viewers.map((viewer, index) => (
                <li key={index}>
                  {viewer.address} · {viewer.game === game?.snowflake ? game.name : viewer.game} · since{" "}
                  {new Date(viewer.since).toLocaleTimeString()}
                </li>
              ))}
            </ul>
          </section>
          <div className="flex justify-end">
            <Dialog.Close className={buttonClass}>Close</Dialog.Close>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

import { useState } from "react";
import { createRoot } from "react-dom/client";
import "../../styles.css";
import { restoreBackup } from "../../data/backups";
import type { CopyOffer } from "../../data/startCheck";

const plural = (n: number, one: string) => `${n} ${one}${n === 1 ? "" : "s"}`;
const failureText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

function Offer({ offer, done }: { offer: CopyOffer; done(): void }) {
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState("");
  const { copy } = offer;
  const restore = async () => {
    setBusy(true);
    setFailed("");
    try {
      await restoreBackup(copy.path);
      done();
    } catch (failure) {
      setFailed(failureText(failure));
      setBusy(false);
    }
  };
  return (
    <div className="flex h-full items-center justify-center bg-neutral-950 p-8 text-neutral-100">
      <div role="dialog" aria-labelledby="no-database" className="w-full max-w-2xl rounded-lg border border-amber-400 bg-neutral-900 p-8">
        <h1 id="no-database" className="text-2xl font-bold text-amber-200">
          No database was found
        </h1>
        <p className="mt-4 break-words">
          There is no file at {offer.database}, but the folder “backups” beside it has copies. The newest is from{" "}
          {copy.date}:
        </p>
        <p className="mt-3 rounded bg-black p-3 text-lg">
          {plural(copy.games, "game")}, {plural(copy.players, "player")}, {plural(copy.scores, "score")}
        </p>
        <p className="mt-1 text-sm break-words text-neutral-400">{copy.path}</p>
        {failed && (
          <p role="alert" className="mt-4 text-red-300">
            The copy was not restored: {failed}
          </p>
        )}
        <div className="mt-8 flex justify-end gap-3">
          <button
            type="button"
            disabled={busy}
            className="cursor-pointer rounded-full bg-slate-700 px-4 py-2 text-sm font-medium hover:bg-slate-600 disabled:opacity-50"
            onClick={done}
          >
            Start with an empty database
          </button>
          <button
            type="button"
            disabled={busy}
            autoFocus
            className="cursor-pointer rounded-full bg-sky-600 px-4 py-2 text-sm font-medium hover:bg-sky-500 disabled:opacity-50"
            onClick={() => void restore()}
          >
            Restore this copy
          </button>
        </div>
      </div>
    </div>
  );
}

/** Shows the offer until the operator has restored the copy or chosen to start empty. */
export function askForCopy(offer: CopyOffer): Promise<void> {
  return new Promise((resolve) => {
    const root = createRoot(document.getElementById("root")!);
    root.render(
      <Offer
        offer={offer}
        done={() => {
          root.unmount();
          resolve();
        }}
      />,
    );
  });
}

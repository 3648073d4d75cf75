import * as Dialog from "@radix-ui/react-dialog";
import { ExclamationTriangleIcon } from "@radix-ui/react-icons";
import { useState, type RefObject } from "react";
import { resetDamage, type RepairKind } from "../../data/repair";
import type { Game, Player, Roster } from "../../data/schema";
import type { Damage } from "../../data/stored";
import { CornerClose } from "./CornerClose";

const BUTTON = "cursor-pointer rounded-md px-3 py-1.5 text-sm font-medium focus-visible:outline-2 focus-visible:outline-sky-400";

export interface DamagedDialogProps {
  kind: RepairKind;
  record: Partial<Game | Player | Roster>;
  damaged: readonly Damage[];
  onClose: () => void;
  /** The mark that opened it: it has the focus again once the dialog closes. */
  mark: RefObject<HTMLButtonElement | null>;
}

/** What a damaged-data mark opens: each damaged value, and a confirmed reset to its default. */
export default function DamagedDialog({ kind, record, damaged, onClose, mark }: DamagedDialogProps) {
  const [confirming, setConfirming] = useState<Damage | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const reset = async (damage: Damage) => {
    setBusy(true);
    const failed = await resetDamage(kind, record as Game | Player | Roster, damage);
    setBusy(false);
    setFailure(failed);
    setConfirming(null);
    if (!failed) onClose();
  };

  return (
    <Dialog.Root open onOpenChange={(next) => !next && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/50" />
        <Dialog.Content
          onCloseAutoFocus={(event) => {
            event.preventDefault();
            mark.current?.focus();
          }}
          className="fixed top-1/2 left-1/2 z-40 flex max-h-[80vh] w-[36rem] max-w-[90vw] -translate-x-1/2 -translate-y-1/2 flex-col gap-4 overflow-auto rounded-2xl border border-amber-700/60 bg-slate-900 p-6 text-white shadow-2xl focus:outline-none">
          <Dialog.Title className="flex items-center gap-2 text-xl font-semibold text-amber-300">
            <ExclamationTriangleIcon aria-hidden />
            Damaged data
          </Dialog.Title>
          <Dialog.Description className="text-slate-300">
            Part of this record in the database file cannot be read. It is shown with defaults in place of:
          </Dialog.Description>
          <ul className="flex flex-col gap-2">
            {damaged.map((damage) => (
              <li key={damage.path} data-path={damage.path} className="flex items-center gap-3 rounded-lg bg-slate-800/80 px-3 py-2">
                <span className="min-w-0 flex-1">
                  <span className="font-semibold">{damage.label}</span>
                  <span className="text-slate-300">: {damage.problem}</span>
                </span>
                {damage.resettable ? (
                  <button type="button" className={`${BUTTON} bg-slate-700 hover:bg-slate-600`} onClick={() => setConfirming(damage)}>
                    Reset
                  </button>
                ) : (
                  <span className="text-xs text-slate-400">cannot be reset here</span>
                )}
              </li>
            ))}
          </ul>
          {confirming && (
            <div role="alertdialog" aria-label="Confirm reset" className="flex flex-col gap-3 rounded-lg border border-amber-600/60 p-3">
              <p>
                Reset <strong>{confirming.label}</strong> to its default? What the file holds there now is replaced.
              </p>
              <div className="flex justify-end gap-2">
                <button type="button" className={`${BUTTON} bg-slate-700 hover:bg-slate-600`} onClick={() => setConfirming(null)}>
                  Cancel
                </button>
                <button
                  type="button"
                  disabled={busy}
                  className={`${BUTTON} bg-amber-600 text-black hover:bg-amber-500`}
                  onClick={() => void reset(confirming)}
                >
                  {`Reset ${confirming.label}`}
                </button>
              </div>
            </div>
          )}
          {failure && <p className="text-red-400">{`Error: ${failure}`}</p>}
          <CornerClose />
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

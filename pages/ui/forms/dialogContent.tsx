import * as Dialog from "@radix-ui/react-dialog";
import { EnterFullScreenIcon } from "@radix-ui/react-icons";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useExperienceStore } from "../../data/experience";
import { SelectedGameTable } from "../display/SelectedGameTable";
import { CornerClose } from "../widgets/CornerClose";
import { GameForm } from "./GameForm";
import { PlayerForm } from "./PlayerForm";
import { RosterForm } from "./RosterForm";

/** The dialog's content for a modal name; nothing for "none" and unknown names. */
export function modalContent(modal: string, again: () => void): ReactNode {
  switch (modal) {
    case "newGame":
      return <GameForm action="new" />;
    case "editGame":
      return <GameForm action="edit" onSuccess={again} />;
    case "deleteGame":
      return <GameForm action="delete" onSuccess={again} />;
    case "newPlayer":
      return <PlayerForm action="new" onSuccess={again} />;
    case "editPlayer":
      return <PlayerForm action="edit" onSuccess={again} />;
    case "deletePlayer":
      return <PlayerForm action="delete" onSuccess={again} />;
    case "newRoster":
      return <RosterForm action="new" onSuccess={again} />;
    case "editRoster":
      return <RosterForm action="edit" onSuccess={again} />;
    case "deleteRoster":
      return <RosterForm action="delete" onSuccess={again} />;
    case "displayTable":
      return <SelectedGameTable />;
    default:
      return null;
  }
}

const HIDE_CLOSE_AFTER_MS = 3000;

export interface ModalFrameProps {
  selectedModal: string;
  isOpen: boolean;
  /** Closes the dialog as the operator dismissed it. */
  dismiss: () => Promise<void>;
  /** Reloads the lists after a form saved. */
  refresh: () => Promise<void>;
}

/** The dialog's frame: open while a modal is chosen; the board's has a close control that hides. */
export function ModalFrame({ selectedModal, isOpen, dismiss, refresh }: ModalFrameProps) {
  const [open, setOpen] = useState(isOpen);
  const [displayMode, setDisplayMode] = useState(selectedModal === "displayTable");
  const [closeShown, setCloseShown] = useState(false);
  const hideTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => setOpen(isOpen), [isOpen]);
  useEffect(() => setDisplayMode(selectedModal === "displayTable"), [selectedModal]);

  const cancelTimer = () => {
    if (hideTimer.current !== undefined) clearTimeout(hideTimer.current);
    hideTimer.current = undefined;
  };
  useEffect(() => cancelTimer, []);

  const showClose = () => {
    setCloseShown(true);
    cancelTimer();
    hideTimer.current = setTimeout(() => {
      hideTimer.current = undefined;
      setCloseShown(false);
    }, HIDE_CLOSE_AFTER_MS);
  };
  const hideClose = () => {
    cancelTimer();
    setCloseShown(false);
  };

  const selected = useExperienceStore((state) => state.experience.selected);
  const selectedId = (Object.values(selected)[0] as { id?: number } | undefined)?.id;

  return (
    <Dialog.Root
      open={open}
      onOpenChange={(next) => {
        if (!next) void dismiss();
      }}
    >
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-30 bg-black/50" />
        <Dialog.Content
          aria-describedby={undefined}
          onPointerMove={displayMode ? showClose : undefined}
          onPointerLeave={displayMode ? hideClose : undefined}
          className={`fixed top-1/2 left-1/2 z-30 -translate-x-1/2 -translate-y-1/2 rounded-2xl bg-slate-900 text-white shadow-2xl focus:outline-none ${
            displayMode ? "max-h-screen max-w-screen overflow-hidden" : "max-h-[90vh] max-w-[90vw] overflow-auto p-6"
          }`}
        >
          <Dialog.Title className="sr-only" />
          {/* A new opening or another record starts the content afresh. */}
          <div key={`${selectedModal}:${selectedId}`}>{modalContent(selectedModal, () => void refresh())}</div>
          {displayMode ? (
            <Dialog.Close
              aria-label="Close"
              className={`absolute right-4 bottom-4 flex h-10 w-10 cursor-pointer items-center justify-center rounded-full bg-slate-800/80 text-white transition-opacity duration-[600ms] ${
                closeShown ? "opacity-100" : "pointer-events-none opacity-0"
              }`}
            >
              <EnterFullScreenIcon aria-hidden />
            </Dialog.Close>
          ) : (
            <CornerClose />
          )}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

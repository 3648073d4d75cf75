import * as Dialog from "@radix-ui/react-dialog";
import { Cross2Icon, EnterFullScreenIcon } from "@radix-ui/react-icons";
import { useEffect, useRef, useState } from "react";
import { useExperienceStore, type ModalName } from "../../data/experience";
import { useGameStore } from "../../data/games";
import { usePlayerStore } from "../../data/players";
import { useRosterStore } from "../../data/rosters";
import { currentWindow } from "../../data/window";

/** Reloads the three lists, one after another. */
export async function refreshAll(): Promise<void> {
  await useGameStore.getState().fetchGames();
  await usePlayerStore.getState().fetchPlayers();
  await useRosterStore.getState().fetchRosters();
}

const HIDE_CLOSE_AFTER_MS = 3000;

// The dialogs' forms and the board come from the page table on their own, after the first
// screen: `preloadDialogs` fetches them once the page is idle, so a dialog opens with its
// content at once; one opened sooner shows it the moment it arrives.
type DialogModule = typeof import("./dialogContent");
let dialogs: DialogModule | undefined;
let loading: Promise<DialogModule> | undefined;

export function preloadDialogs(): Promise<DialogModule> {
  loading ??= import("./dialogContent").then((module) => (dialogs = module));
  return loading;
}

function DialogContent({ modal }: { modal: string }) {
  const [late, setLate] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!dialogs) void preloadDialogs().then(() => setLate(true));
  }, []);
  // Content that came after the dialog opened missed the dialog's own first focus.
  useEffect(() => {
    if (late) box.current?.querySelector<HTMLElement>("input, select, textarea, button")?.focus();
  }, [late]);
  return <div ref={box}>{dialogs?.modalContent(modal, () => void refreshAll()) ?? null}</div>;
}

/** Dismissed by the operator: out of full screen first, then close and reload the lists. */
async function dismiss(): Promise<void> {
  try {
    const window = currentWindow();
    if (await window.isFullscreen()) await window.setFullscreen(false);
  } catch (failure) {
    console.error("Could not leave full screen:", failure);
    return;
  }
  useExperienceStore.getState().setExpModal("none");
  void refreshAll();
}

export interface ModalManagerProps {
  selectedModal: ModalName | string;
  isOpen?: boolean;
}

/** The one dialog of the controller; its content follows the navigation state's modal. */
export function ModalManager({ selectedModal, isOpen = false }: ModalManagerProps) {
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
          <div key={`${selectedModal}:${selectedId}`}><DialogContent modal={selectedModal} /></div>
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
            <Dialog.Close
              aria-label="Close"
              className="absolute top-3 right-3 flex h-7 w-7 cursor-pointer items-center justify-center rounded-full text-slate-400 hover:bg-slate-700 hover:text-white"
            >
              <Cross2Icon aria-hidden />
            </Dialog.Close>
          )}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

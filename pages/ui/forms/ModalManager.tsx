import { useEffect, useState } from "react";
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

// The dialog (its frame, the forms and the board) comes from the page table on its own, after
// the first screen: `preloadDialogs` fetches it once the page is idle, so a dialog opens at once;
// one opened sooner opens the moment its code arrives.
type DialogModule = typeof import("./dialogContent");
let dialogs: DialogModule | undefined;
let loading: Promise<DialogModule> | undefined;

export function preloadDialogs(): Promise<DialogModule> {
  loading ??= import("./dialogContent").then((module) => (dialogs = module));
  return loading;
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
  const [frame, setFrame] = useState(() => dialogs?.ModalFrame);
  useEffect(() => {
    if (isOpen && !frame) void preloadDialogs().then((module) => setFrame(() => module.ModalFrame));
  }, [isOpen, frame]);
  if (!frame) return null;
  const Frame = frame;
  return <Frame selectedModal={selectedModal} isOpen={isOpen} dismiss={dismiss} refresh={refreshAll} />;
}

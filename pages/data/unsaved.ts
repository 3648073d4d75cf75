// Whether a game editor holds changes that are not saved, so that leaving it (another tab, another
// screen, renaming or deleting the game) can ask first.
let unsaved = false;
let discard: (() => void) | undefined;

/** Set by the editor on screen; `onDiscard` puts its form back as stored when the operator discards. */
export function setUnsaved(flag: boolean, onDiscard?: () => void): void {
  unsaved = flag;
  discard = flag ? onDiscard : undefined;
}

/** True when the editor may be left: nothing unsaved, or the operator chose to discard it. */
export function mayLeaveEditor(ask: (question: string) => boolean = (q) => window.confirm(q)): boolean {
  if (!unsaved) return true;
  if (!ask("Discard changes?")) return false;
  const reset = discard;
  setUnsaved(false);
  // The editor may stay on screen (under a rename dialog): it shows what is stored, not what was discarded.
  reset?.();
  return true;
}

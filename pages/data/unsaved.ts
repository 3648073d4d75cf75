// Whether a game editor holds changes that are not saved, so that leaving it (another tab, another
// screen) can ask first.
let unsaved = false;

export function setUnsaved(flag: boolean): void {
  unsaved = flag;
}

/** True when the editor may be left: nothing unsaved, or the operator chose to discard it. */
export function mayLeaveEditor(ask: (question: string) => boolean = (q) => window.confirm(q)): boolean {
  if (!unsaved) return true;
  if (!ask("Discard changes?")) return false;
  unsaved = false;
  return true;
}

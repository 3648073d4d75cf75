import * as ScrollArea from "@radix-ui/react-scroll-area";
import { Pencil1Icon } from "@radix-ui/react-icons";
import { useEffect, type ReactNode } from "react";
import { useGameStore } from "../../data/games";
import { ActionButton } from "../main/ActionButton";
import { setUnsaved } from "../../data/unsaved";

export interface EditorFrameProps {
  heading: string;
  onEdit(): void;
  notes?: string[];
  /** A warning that does not stop a save (e.g. poor contrast). */
  warning?: string;
  /** Drawn beside the fields: the board as the form stands, unsaved. */
  preview?: ReactNode;
  /** The form differs from what is stored. */
  dirty?: boolean;
  /** The last save went through and nothing changed since. */
  saved?: boolean;
  /** Puts the form back as stored, when the operator discards the changes. */
  onDiscard?(): void;
  children: ReactNode;
}

/** Heading, a scrolling column of fields beside a live preview, and the footer with "Edit" or the store's state. */
export function EditorFrame({ heading, onEdit, notes, warning, preview, dirty = false, saved = false, onDiscard, children }: EditorFrameProps) {
  const loading = useGameStore((s) => s.loading);
  const error = useGameStore((s) => s.error);
  useEffect(() => {
    setUnsaved(dirty, onDiscard);
  }, [dirty, onDiscard]);
  useEffect(() => () => setUnsaved(false), []);
  return (
    <section className="flex h-full w-full flex-col px-6 pt-4 text-white">
      <h2 className="mb-3 text-2xl font-light">{heading}</h2>
      <div className="flex min-h-0 gap-4">
      <div className="min-w-0 flex-1 rounded-xl border border-slate-700 bg-slate-900/60">
        <ScrollArea.Root type="auto" className="overflow-hidden" style={{ height: "calc(var(--view-h) - 250px)" }}>
          <ScrollArea.Viewport className="h-full w-full px-6 py-4">
            <div className="flex max-w-lg flex-col">{children}</div>
          </ScrollArea.Viewport>
          <ScrollArea.Scrollbar orientation="vertical" className="flex w-2.5 touch-none select-none bg-slate-900/40 p-0.5">
            <ScrollArea.Thumb className="relative flex-1 rounded-full bg-slate-500" />
          </ScrollArea.Scrollbar>
        </ScrollArea.Root>
      </div>
      {preview && (
        <aside aria-label="Board preview" className="w-[22rem] shrink-0" style={{ height: "15rem" }} data-testid="editor-preview">
          {preview}
        </aside>
      )}
      </div>
      {warning && (
        <p role="status" className="mt-2 text-sm text-amber-300">
          {warning}
        </p>
      )}
      {notes && notes.length > 0 && (
        <ul role="alert" className="mt-2 text-sm text-red-400">
          {notes.map((note) => (
            <li key={note}>{note}</li>
          ))}
        </ul>
      )}
      <div className="flex h-20 shrink-0 items-center justify-center">
        {loading ? (
          <p className="text-slate-300">Loading...</p>
        ) : error ? (
          <p className="text-red-400">Error: {error}</p>
        ) : (
          <div className="flex items-center gap-4">
            <ActionButton icon={Pencil1Icon} onClick={onEdit}>
              Edit
            </ActionButton>
            {saved && !dirty && (
              <p role="status" className="text-emerald-300">
                Saved
              </p>
            )}
          </div>
        )}
      </div>
    </section>
  );
}

export function SectionHeading({ children }: { children: ReactNode }) {
  return <h3 className="mt-4 mb-1 border-b border-slate-700 pb-1 text-sm font-semibold tracking-wider text-slate-400 uppercase first:mt-0">{children}</h3>;
}

import type { KeyboardEvent, ReactNode } from "react";

/** A clickable card; Enter and Space open it like a click. */
export function Card({ onOpen, children }: { onOpen: () => void; children: ReactNode }) {
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onOpen();
    }
  };
  return (
    <div
      role="button"
      tabIndex={0}
      onClick={onOpen}
      onKeyDown={onKeyDown}
      className="flex min-w-0 cursor-pointer flex-col gap-3 rounded-xl border border-slate-700 bg-slate-900/80 p-4 text-left transition-colors hover:border-slate-500 hover:bg-slate-800 focus-visible:outline-2 focus-visible:outline-sky-400"
    >
      {children}
    </div>
  );
}

import { ExclamationTriangleIcon } from "@radix-ui/react-icons";
import { lazy, Suspense, useRef, useState, type SyntheticEvent } from "react";
import type { RepairKind } from "../../data/repair";
import type { Game, Player, Roster } from "../../data/schema";

// The dialog's code (focus trapping, the portal) comes when a mark is first opened.
const DamagedDialog = lazy(() => import("./DamagedDialog"));

// Clicks and keys inside the mark (its dialog too: React passes portal events up
// its own tree) must not open the card it sits on.
const keep = (event: SyntheticEvent) => event.stopPropagation();

/**
 * A small mark on a record whose stored values could not all be read: it names
 * each damaged value and, on confirmation, resets one to its default.
 */
export function DamagedMark({ kind, record }: { kind: RepairKind; record: Partial<Game | Player | Roster> }) {
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const damaged = record.damaged;
  if (!damaged || damaged.length === 0) return null;
  const summary = damaged.map((d) => `${d.label}: ${d.problem}`).join("; ");

  return (
    <span onClick={keep} onKeyDown={keep} className="inline-flex shrink-0">
      <button
        ref={button}
        type="button"
        aria-haspopup="dialog"
        aria-expanded={open}
        title={summary}
        data-damaged={damaged.map((d) => d.path).join(" ")}
        onClick={() => setOpen(true)}
        className="inline-flex cursor-pointer items-center gap-1 rounded-full border border-amber-500/70 bg-amber-950/60 px-2 py-0.5 text-xs font-medium whitespace-nowrap text-amber-300 hover:bg-amber-900/70 focus-visible:outline-2 focus-visible:outline-amber-300"
      >
        <ExclamationTriangleIcon aria-hidden />
        Damaged data
      </button>
      {open && (
        <Suspense fallback={null}>
          <DamagedDialog kind={kind} record={record} damaged={damaged} onClose={() => setOpen(false)} mark={button} />
        </Suspense>
      )}
    </span>
  );
}

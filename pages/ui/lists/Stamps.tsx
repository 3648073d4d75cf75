import * as Separator from "@radix-ui/react-separator";
import { formatStamp } from "./stamp";

/** The "Created | Updated" line of cards and detail panels. */
export function Stamps({ created, updated, align = "right" }: { created?: string | null; updated?: string | null; align?: "left" | "right" }) {
  return (
    <div className={`flex items-center gap-2 text-xs text-slate-400 ${align === "right" ? "justify-end" : "justify-start"}`}>
      {created && (
        <span>
          <span className="font-semibold text-slate-300">Created</span> {formatStamp(created)}
        </span>
      )}
      {created && updated && <Separator.Root decorative orientation="vertical" className="h-3 w-px bg-slate-500" />}
      {updated && (
        <span>
          <span className="font-semibold text-slate-300">Updated</span> {formatStamp(updated)}
        </span>
      )}
    </div>
  );
}

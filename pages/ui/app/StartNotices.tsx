import { useState } from "react";
import { dailyFailureLine, useDailyBackupFailure } from "../../data/dailyBackup";

/**
 * One line over the foot of the controller when today's copy into the backups folder failed (over
 * the screens, not above them, so they keep their height); the Data screen says it too.
 */
export function DailyBackupNotice() {
  const failed = useDailyBackupFailure((state) => state.failed);
  const [closed, setClosed] = useState<string | null>(null);
  if (!failed || closed === failed) return null;
  return (
    <div
      role="alert"
      className="fixed right-4 bottom-4 z-20 flex max-w-[min(60rem,90vw)] items-center gap-3 rounded-lg border border-amber-400 bg-amber-950 px-4 py-2 text-sm text-amber-50 shadow-lg"
    >
      <p className="min-w-0 flex-1 truncate" title={failed}>
        {dailyFailureLine(failed)}
      </p>
      <button type="button" className="cursor-pointer px-2 text-amber-200 hover:text-white" onClick={() => setClosed(failed)}>
        Dismiss
      </button>
    </div>
  );
}

import { useEffect, useState } from "react";
import { dailyFailureLine, restoredLine, takeRestored, useDailyBackupFailure } from "../../data/dailyBackup";

const box = "flex items-center gap-3 rounded-lg border px-4 py-2 text-sm shadow-lg";
const dismiss = "cursor-pointer px-2 hover:text-white";

/** How long the outcome of a restore stays on screen. */
const RESTORED_SHOWN_MS = 20_000;

/**
 * Lines over the top corner of the controller's screens (over them, not above them, so they keep
 * their height): what the restore that reloaded the page did, for a while, and that today's copy
 * into the backups folder failed, until dismissed (the Data screen says that too).
 */
export function StartNotices() {
  const failed = useDailyBackupFailure((state) => state.failed);
  const [restored, setRestored] = useState(() => restoredLine(takeRestored()));
  const [closed, setClosed] = useState<string | null>(null);
  useEffect(() => {
    if (!restored) return;
    const timer = setTimeout(() => setRestored(null), RESTORED_SHOWN_MS);
    return () => clearTimeout(timer);
  }, [restored]);
  const failure = failed && closed !== failed ? failed : null;
  if (!restored && !failure) return null;
  return (
    <div className="fixed top-22 right-4 z-20 flex max-w-[min(40rem,80vw)] flex-col gap-2">
      {restored && (
        <div role="status" className={`${box} border-slate-500 bg-slate-800 text-slate-100`}>
          <p className="min-w-0 flex-1 [overflow-wrap:anywhere]">{restored}</p>
          <button type="button" className={`${dismiss} text-slate-300`} onClick={() => setRestored(null)}>
            Dismiss
          </button>
        </div>
      )}
      {failure && (
        <div role="alert" className={`${box} border-red-400 bg-red-950 text-red-50`}>
          <p className="min-w-0 flex-1 [overflow-wrap:anywhere]">{dailyFailureLine(failure)}</p>
          <button type="button" className={`${dismiss} text-red-200`} onClick={() => setClosed(failure)}>
            Dismiss
          </button>
        </div>
      )}
    </div>
  );
}

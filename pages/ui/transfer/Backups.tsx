import * as Dialog from "@radix-ui/react-dialog";
import { useEffect, useState } from "react";
import {
  backUpNow,
  byteSize,
  chooseBackup,
  dailyBackupsOn,
  restoreBackup,
  setDailyBackups,
  type BackupSummary,
  type Inspected,
} from "../../data/backups";
import { dailyFailureLine, useDailyBackupFailure } from "../../data/dailyBackup";
import { button, counted, failureText, primary, Section, type Report } from "./parts";

/** What a checked file holds, in the words of the restore dialog. */
export function summaryLines(summary: BackupSummary): string[] {
  const newest = summary.newest
    ? `Newest score: ${summary.newest.amount} for ${summary.newest.player || "an unknown player"} in ${
        summary.newest.game || "an unknown game"
      }, ${summary.newest.at}`
    : "No scores";
  return [
    `${counted(summary.games, "game")}, ${counted(summary.players, "player")}, ${counted(summary.scores, "score")}`,
    newest,
    `${byteSize(summary.bytes)}, ${summary.path}`,
  ];
}

/** "the backup failed: that file …" as a sentence. */
const sentence = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

export default function Backups({ report }: { report: Report }) {
  const [daily, setDaily] = useState<boolean | null>(null);
  const [inspected, setInspected] = useState<Inspected | null>(null);
  const [busy, setBusy] = useState(false);
  const dailyFailed = useDailyBackupFailure((state) => state.failed);
  useEffect(() => {
    dailyBackupsOn().then(setDaily, () => setDaily(true));
  }, []);

  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } catch (failure) {
      report(sentence(failureText(failure)), true);
    } finally {
      setBusy(false);
    }
  };
  const backUp = () =>
    run(async () => {
      const made = await backUpNow();
      if (made) report(`Backed up and checked: ${byteSize(made.bytes)} kept in ${made.path}`);
    });
  const choose = () => run(async () => setInspected(await chooseBackup()));
  const restore = (path: string) =>
    run(async () => {
      setInspected(null);
      // Every window reloads once the host says the database was replaced.
      await restoreBackup(path);
    });

  return (
    <Section title="Backups">
      <div className="flex flex-wrap items-center gap-3">
        <button type="button" className={primary} disabled={busy} onClick={() => void backUp()}>
          Back up now
        </button>
        <button type="button" className={button} disabled={busy} onClick={() => void choose()}>
          Restore…
        </button>
      </div>
      <label className="flex items-center gap-2 text-sm text-slate-200">
        <input
          type="checkbox"
          checked={daily ?? true}
          disabled={daily === null}
          onChange={(e) => {
            const on = e.currentTarget.checked;
            setDaily(on);
            setDailyBackups(on).catch((failure) => report(sentence(failureText(failure)), true));
          }}
        />
        A copy every day at the first start, in the folder “backups” beside the database (the newest 14 are kept)
      </label>
      {dailyFailed && (daily ?? true) && (
        <p role="alert" className="text-sm [overflow-wrap:anywhere] text-red-300">
          {dailyFailureLine(dailyFailed)}
        </p>
      )}
      <Dialog.Root open={inspected !== null} onOpenChange={(open) => !open && setInspected(null)}>
        <Dialog.Portal>
          <Dialog.Overlay className="fixed inset-0 z-30 bg-black/50" />
          <Dialog.Content
            aria-describedby={undefined}
            className="fixed top-1/2 left-1/2 z-30 w-[36rem] max-w-[90vw] -translate-x-1/2 -translate-y-1/2 rounded-2xl bg-slate-900 p-6 text-white shadow-2xl"
          >
            <Dialog.Title className="mb-3 text-xl font-semibold">Restore from a backup</Dialog.Title>
            {inspected && "refused" in inspected ? (
              <>
                <p className="mb-1 break-all text-sm text-slate-300">{inspected.path}</p>
                <p role="alert" className="mb-4 text-red-300">
                  This file cannot be restored: {inspected.refused}. Nothing was changed.
                </p>
                <div className="flex justify-end">
                  <Dialog.Close className={button}>Close</Dialog.Close>
                </div>
              </>
            ) : inspected ? (
              <>
                <ul className="mb-3 flex flex-col gap-1 text-sm">
                  {summaryLines(inspected).map((line) => (
                    <li key={line} className="break-all">
                      {line}
                    </li>
                  ))}
                </ul>
                <p className="mb-4 text-sm text-amber-200">
                  Restoring replaces everything stored now. The current database is first kept in the folder
                  “backups”.
                </p>
                <div className="flex justify-end gap-3">
                  <Dialog.Close className={button}>Cancel</Dialog.Close>
                  <button type="button" className={primary} onClick={() => void restore(inspected.path)}>
                    Restore this backup
                  </button>
                </div>
              </>
            ) : null}
          </Dialog.Content>
        </Dialog.Portal>
      </Dialog.Root>
    </Section>
  );
}

import * as Dialog from "@radix-ui/react-dialog";
import { useEffect, useState, type ReactNode } from "react";
import {
  backUpNow,
  byteSize,
  chooseBackup,
  dailyBackupsOn,
  openTextFile,
  restoreBackup,
  saveCsv,
  setDailyBackups,
  type BackupSummary,
  type Inspected,
} from "../../data/backups";
import { useGameStore } from "../../data/games";
import { usePlayerStore } from "../../data/players";
import {
  exportBoard,
  exportHistory,
  exportPlayers,
  importPlayers,
  importScores,
  namesFromCsv,
  namesFromLines,
  planPlayerImport,
  planScoreImport,
  type CsvFile,
  type PlayerImportPlan,
  type ScoreImportPlan,
} from "../../data/transfer";

// The operator's data as files: backups and restores, CSV exports and imports.

const button =
  "cursor-pointer rounded-full bg-slate-700 px-4 py-2 text-sm font-medium text-white hover:bg-slate-600 disabled:cursor-default disabled:opacity-50 focus-visible:outline-2 focus-visible:outline-sky-400";
const primary =
  "cursor-pointer rounded-full bg-sky-600 px-4 py-2 text-sm font-medium text-white hover:bg-sky-500 disabled:opacity-50 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-sky-300";
const field =
  "rounded-md border border-slate-600 bg-slate-800 px-3 py-2 text-sm text-white focus-visible:outline-2 focus-visible:outline-sky-400";

const counted = (n: number, one: string) => `${n} ${one}${n === 1 ? "" : "s"}`;

const failureText = (failure: unknown) =>
  typeof failure === "string" ? failure : failure instanceof Error ? failure.message : String(failure);

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section aria-label={title} className="flex flex-col gap-3 rounded-xl border border-slate-700 bg-slate-900 p-5">
      <h2 className="text-lg font-semibold">{title}</h2>
      {children}
    </section>
  );
}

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

function GameSelect({ value, onChange, label }: { value: string; onChange(value: string): void; label: string }) {
  const games = useGameStore((state) => state.games);
  return (
    <label className="flex items-center gap-2 text-sm">
      {label}
      <select aria-label={label} className={`${field} appearance-none pr-8`} value={value} onChange={(e) => onChange(e.currentTarget.value)}>
        <option value="">Choose a game</option>
        {games.map((game) => (
          <option key={game.snowflake} value={game.snowflake}>
            {game.name}
          </option>
        ))}
      </select>
    </label>
  );
}

function Backups({ report }: { report(text: string): void }) {
  const [daily, setDaily] = useState<boolean | null>(null);
  const [inspected, setInspected] = useState<Inspected | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    dailyBackupsOn().then(setDaily, () => setDaily(true));
  }, []);

  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } catch (failure) {
      report(failureText(failure));
    } finally {
      setBusy(false);
    }
  };
  const backUp = () =>
    run(async () => {
      const made = await backUpNow();
      if (made) report(`Backed up and checked: ${byteSize(made.bytes)} in ${made.path}`);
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
            setDailyBackups(on).catch((failure) => report(failureText(failure)));
          }}
        />
        A copy every day at the first start, in the folder “backups” beside the database (the newest 14 are kept)
      </label>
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

function Exports({ report }: { report(text: string): void }) {
  const [game, setGame] = useState("");
  const save = async (make: () => Promise<CsvFile>) => {
    try {
      const path = await saveCsv(await make());
      if (path) report(`Saved ${path}`);
    } catch (failure) {
      report(failureText(failure));
    }
  };
  return (
    <Section title="Export to CSV">
      <div className="flex flex-wrap items-center gap-3">
        <GameSelect label="Game" value={game} onChange={setGame} />
        <button type="button" className={button} disabled={!game} onClick={() => void save(() => exportBoard(game))}>
          Board
        </button>
        <button type="button" className={button} disabled={!game} onClick={() => void save(() => exportHistory(game))}>
          Score history
        </button>
        <button type="button" className={button} onClick={() => void save(exportPlayers)}>
          Players list
        </button>
      </div>
    </Section>
  );
}

type Preview =
  | { kind: "players"; plan: PlayerImportPlan }
  | { kind: "scores"; game: string; plan: ScoreImportPlan; create: boolean };

function PreviewList({ title, items, tone }: { title: string; items: string[]; tone: string }) {
  if (items.length === 0) return null;
  return (
    <div>
      <h3 className={`text-sm font-semibold ${tone}`}>
        {title} ({items.length})
      </h3>
      <ul className="max-h-40 overflow-auto text-sm text-slate-200">
        {items.slice(0, 500).map((item, index) => (
          <li key={index} className="whitespace-pre-wrap">
            {item}
          </li>
        ))}
        {items.length > 500 && <li className="text-slate-400">and {items.length - 500} more</li>}
      </ul>
    </div>
  );
}

function ImportPreview({ preview, onClose, onDone }: { preview: Preview; onClose(): void; onDone(text: string): void }) {
  const [create, setCreate] = useState(true);
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const confirm = async () => {
    setBusy(true);
    try {
      if (preview.kind === "players") {
        const added = await importPlayers(preview.plan);
        onDone(`Added ${counted(added, "player")}`);
      } else {
        const added = await importScores(preview.game, preview.plan, create);
        onDone(`Added ${counted(added.scores, "score")}` + (added.players ? ` and ${counted(added.players, "player")}` : ""));
      }
    } catch (error) {
      setFailure(`Nothing was imported: ${failureText(error)}`);
    } finally {
      setBusy(false);
    }
  };
  let body: ReactNode;
  let writes: number;
  if (preview.kind === "players") {
    const { plan } = preview;
    writes = plan.add.length;
    body = (
      <>
        <PreviewList title="To add" tone="text-emerald-300" items={plan.add.map((p) => p.name)} />
        <PreviewList
          title="Already present"
          tone="text-slate-300"
          items={plan.present.map((p) => (p.name === p.as ? p.name : `${p.name} (as ${p.as})`))}
        />
        <PreviewList
          title="Refused"
          tone="text-red-300"
          items={plan.refused.map((p) => `Line ${p.line}: “${p.name}”: ${p.reason}`)}
        />
      </>
    );
  } else {
    const { plan } = preview;
    const kept = create ? plan.rows.length : plan.rows.filter((row) => row.snowflake !== null).length;
    writes = kept;
    body = (
      <>
        <p className="text-sm text-emerald-300">{kept} scores to add</p>
        {plan.unknown.length > 0 && (
          <label className="flex items-center gap-2 text-sm">
            <input type="checkbox" checked={create} onChange={(e) => setCreate(e.currentTarget.checked)} />
            Create the {plan.unknown.length} players not stored yet (without them their scores are left out)
          </label>
        )}
        <PreviewList title="New players" tone="text-sky-300" items={plan.unknown.map((p) => p.name)} />
        <PreviewList title="Bad rows" tone="text-red-300" items={plan.bad.map((b) => `Line ${b.line}: ${b.reason}`)} />
      </>
    );
  }
  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-30 bg-black/50" />
        <Dialog.Content
          aria-describedby={undefined}
          className="fixed top-1/2 left-1/2 z-30 flex max-h-[90vh] w-[36rem] max-w-[90vw] -translate-x-1/2 -translate-y-1/2 flex-col gap-3 overflow-auto rounded-2xl bg-slate-900 p-6 text-white shadow-2xl"
        >
          <Dialog.Title className="text-xl font-semibold">
            {preview.kind === "players" ? "Import players" : "Import scores"}
          </Dialog.Title>
          {body}
          {failure && (
            <p role="alert" className="text-red-300">
              {failure}
            </p>
          )}
          <div className="flex justify-end gap-3">
            <Dialog.Close className={button}>Cancel</Dialog.Close>
            <button type="button" className={primary} disabled={busy || writes === 0} onClick={() => void confirm()}>
              Import
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

function Imports({ report }: { report(text: string): void }) {
  const [names, setNames] = useState("");
  const [scores, setScores] = useState("");
  const [game, setGame] = useState("");
  const [preview, setPreview] = useState<Preview | null>(null);

  const attempt = async (work: () => Promise<void>) => {
    try {
      await work();
    } catch (failure) {
      report(failureText(failure));
    }
  };
  const previewPlayers = (fromFile: string | null) =>
    attempt(async () => {
      const entries = fromFile === null ? namesFromLines(names) : namesFromCsv(fromFile);
      setPreview({ kind: "players", plan: await planPlayerImport(entries) });
    });
  const previewScores = (text: string) =>
    attempt(async () => setPreview({ kind: "scores", game, plan: await planScoreImport(text), create: true }));
  const readFile = async (then: (text: string) => Promise<void>) =>
    attempt(async () => {
      const file = await openTextFile();
      if (file) await then(file.text);
    });

  return (
    <Section title="Import">
      <div className="flex flex-col gap-2">
        <label htmlFor="import-names" className="text-sm text-slate-200">
          Players: paste names, one a line, or read a CSV file with a “Name” column
        </label>
        <textarea
          id="import-names"
          rows={4}
          className={field}
          value={names}
          onChange={(e) => setNames(e.currentTarget.value)}
        />
        <div className="flex gap-3">
          <button type="button" className={button} disabled={!names.trim()} onClick={() => void previewPlayers(null)}>
            Preview players
          </button>
          <button type="button" className={button} onClick={() => void readFile((text) => previewPlayers(text))}>
            Read a players file…
          </button>
        </div>
      </div>
      <div className="flex flex-col gap-2">
        <GameSelect label="Scores into" value={game} onChange={setGame} />
        <label htmlFor="import-scores" className="text-sm text-slate-200">
          Scores: CSV with the columns “Player”, “Amount” and optionally “Time”
        </label>
        <textarea
          id="import-scores"
          rows={4}
          className={field}
          placeholder="Player,Amount,Time"
          value={scores}
          onChange={(e) => setScores(e.currentTarget.value)}
        />
        <div className="flex gap-3">
          <button
            type="button"
            className={button}
            disabled={!game || !scores.trim()}
            onClick={() => void previewScores(scores)}
          >
            Preview scores
          </button>
          <button type="button" className={button} disabled={!game} onClick={() => void readFile(previewScores)}>
            Read a scores file…
          </button>
        </div>
      </div>
      {preview && (
        <ImportPreview
          preview={preview}
          onClose={() => setPreview(null)}
          onDone={(text) => {
            setPreview(null);
            report(text);
            void usePlayerStore.getState().fetchPlayers();
          }}
        />
      )}
    </Section>
  );
}

/** The "Data" screen of the rail. */
export default function DataScreen() {
  const [message, setMessage] = useState("");
  useEffect(() => {
    if (useGameStore.getState().games.length === 0) void useGameStore.getState().fetchGames();
  }, []);
  return (
    <div className="flex h-full w-full flex-col gap-4 overflow-auto p-6">
      <p role="status" className="min-h-6 break-all text-sm text-sky-200">
        {message}
      </p>
      <Backups report={setMessage} />
      <Exports report={setMessage} />
      <Imports report={setMessage} />
    </div>
  );
}

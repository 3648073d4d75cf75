import * as Dialog from "@radix-ui/react-dialog";
import { useState, type ReactNode } from "react";
import { openTextFile } from "../../data/backups";
import { usePlayerStore } from "../../data/players";
import {
  importPlayers,
  importScores,
  namesFromCsv,
  namesFromLines,
  planPlayerImport,
  planScoreImport,
  type PlayerImportPlan,
  type ScoreImportPlan,
} from "../../data/transfer";
import { button, counted, failureText, field, GameSelect, primary, Section } from "./parts";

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

export default function Imports({ report }: { report(text: string): void }) {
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

import * as Dialog from "@radix-ui/react-dialog";
import { useRef, useState, type ReactNode } from "react";
import { openImportFile } from "../../data/backups";
import { decodeFile, ENCODING_NAMES, type OtherEncoding } from "../../data/csv";
import { useGameStore } from "../../data/games";
import { usePlayerStore } from "../../data/players";
import {
  FileRefused,
  ImportCancelled,
  importPlayers,
  importScores,
  planPlayerImport,
  planScoreImport,
  type NameSource,
  type PlayerImportPlan,
  type Sample,
  type ScoreImportPlan,
  type Watch,
  SHOWN,
} from "../../data/transfer";
import { button, counted, failureText, field, GameSelect, primary, ProgressBar, Section, type Report } from "./parts";

/** Where the rows come from, said in the outcome: a file's path, or nothing for pasted text. */
type Origin = string | null;

type Stage =
  | { kind: "reading"; title: string; fraction: number }
  | { kind: "encoding"; title: string; path: string; bytes: Uint8Array; line: number; likely: OtherEncoding; then(text: string): void }
  | { kind: "players"; title: string; plan: PlayerImportPlan; origin: Origin }
  | { kind: "scores"; title: string; game: string; plan: ScoreImportPlan; origin: Origin };

function PreviewList({ title, items, count, tone }: { title: string; items: string[]; count: number; tone: string }) {
  if (count === 0) return null;
  return (
    <div>
      <h3 className={`text-sm font-semibold ${tone}`}>
        {title} ({count.toLocaleString("en")})
      </h3>
      <ul className="max-h-40 overflow-auto text-sm text-slate-200">
        {items.map((item, index) => (
          <li key={index} className="whitespace-pre-wrap break-words">
            {item}
          </li>
        ))}
        {count > items.length && <li className="text-slate-400">and {(count - items.length).toLocaleString("en")} more</li>}
      </ul>
    </div>
  );
}

const lines = <T,>(sample: Sample<T>, say: (item: T) => string) => sample.first.map(say);
const fromWhere = (origin: Origin) => (origin ? ` from ${origin}` : "");

function ImportDialog({
  stage,
  onCancel,
  onDone,
}: {
  stage: Stage;
  onCancel(): void;
  onDone(text: string): void;
}) {
  const [create, setCreate] = useState(true);
  const [failure, setFailure] = useState<string | null>(null);
  // Set while the rows are being written: how far, and whether Cancel can still stop it.
  const [writing, setWriting] = useState<{ fraction: number; locked: boolean } | null>(null);
  const abort = useRef<AbortController | null>(null);

  const confirm = async () => {
    if (stage.kind !== "players" && stage.kind !== "scores") return;
    const controller = new AbortController();
    abort.current = controller;
    setFailure(null);
    setWriting({ fraction: 0, locked: false });
    const watch: Watch = {
      signal: controller.signal,
      progress: (fraction) => setWriting((now) => now && { ...now, fraction }),
      writing: () => setWriting({ fraction: 1, locked: true }),
    };
    try {
      if (stage.kind === "players") {
        const added = await importPlayers(stage.plan, watch);
        onDone(`Added ${counted(added, "player")}${fromWhere(stage.origin)}`);
      } else {
        const added = await importScores(stage.game, stage.plan, create, watch);
        const game = useGameStore.getState().games.find((g) => g.snowflake === stage.game)?.name;
        onDone(
          `Added ${counted(added.scores, "score")}` +
            (added.players ? ` and ${counted(added.players, "player")}` : "") +
            (game ? ` to ${game}` : "") +
            fromWhere(stage.origin),
        );
      }
    } catch (error) {
      if (error instanceof ImportCancelled) return onCancel();
      setFailure(`Nothing was imported: ${failureText(error)}`);
      setWriting(null);
    }
  };
  const cancel = () => {
    if (writing?.locked) return;
    if (writing) abort.current?.abort(); // the write stops at its next turn and says so
    else onCancel();
  };

  let body: ReactNode = null;
  let writes = 0;
  let action = "Import";
  if (stage.kind === "reading") {
    body = <ProgressBar label="Reading the rows…" fraction={stage.fraction} />;
  } else if (stage.kind === "encoding") {
    const name = ENCODING_NAMES[stage.likely];
    body = (
      <p role="alert" className="text-sm text-red-300">
        {stage.path} is not UTF-8 text: line {stage.line} holds bytes that are not UTF-8. It looks like {name}. Read it
        as {name}, or save it as UTF-8 in its program and read it again.
      </p>
    );
  } else if (stage.kind === "players") {
    const { plan } = stage;
    writes = plan.add.length;
    body = (
      <>
        <PreviewList title="To add" tone="text-emerald-300" count={plan.add.length} items={plan.add.slice(0, SHOWN)} />
        <PreviewList
          title="Already present"
          tone="text-slate-300"
          count={plan.present.count}
          items={lines(plan.present, (p) => (p.name === p.as ? p.name : `${p.name} (as ${p.as})`))}
        />
        <PreviewList title="Refused" tone="text-red-300" count={plan.refused.count} items={lines(plan.refused, (r) => `Line ${r.line}: ${r.reason}`)} />
      </>
    );
  } else {
    const { plan } = stage;
    writes = create ? plan.rows.player.length : plan.rows.player.length - plan.unknownRows;
    body = (
      <>
        <p className="text-sm text-emerald-300">{counted(writes, "score")} to add</p>
        {plan.unknown.count > 0 && (
          <label className="flex items-center gap-2 text-sm">
            <input type="checkbox" checked={create} disabled={writing !== null} onChange={(e) => setCreate(e.currentTarget.checked)} />
            Create the {counted(plan.unknown.count, "player")} not stored yet (without them their scores are left out)
          </label>
        )}
        <PreviewList
          title="Rows"
          tone="text-slate-300"
          count={plan.rows.player.length}
          items={plan.first.map((r) => `Line ${r.line}: ${r.player}, ${r.amount.toLocaleString("en")}${r.time ? `, ${r.time}` : ""}`)}
        />
        <PreviewList title="New players" tone="text-sky-300" count={plan.unknown.count} items={lines(plan.unknown, (p) => p.name)} />
        <PreviewList title="Refused rows" tone="text-red-300" count={plan.bad.count} items={lines(plan.bad, (b) => `Line ${b.line}: ${b.reason}`)} />
      </>
    );
  }
  if (stage.kind === "encoding") {
    action = `Read it as ${ENCODING_NAMES[stage.likely]}`;
    writes = 1;
  }
  const go = () => {
    if (stage.kind === "encoding") {
      const decoded = decodeFile(stage.bytes, stage.likely);
      if ("text" in decoded) stage.then(decoded.text);
    } else {
      void confirm();
    }
  };
  return (
    <Dialog.Root open onOpenChange={(open) => !open && cancel()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-30 bg-black/50" />
        <Dialog.Content
          aria-describedby={undefined}
          onInteractOutside={(event) => event.preventDefault()}
          className="fixed top-1/2 left-1/2 z-30 flex max-h-[90vh] w-[36rem] max-w-[90vw] -translate-x-1/2 -translate-y-1/2 flex-col gap-3 overflow-auto rounded-2xl bg-slate-900 p-6 text-white shadow-2xl"
        >
          <Dialog.Title className="text-xl font-semibold">{stage.title}</Dialog.Title>
          {body}
          {writing && (
            <ProgressBar
              label={writing.locked ? `Writing ${counted(writes, stage.kind === "players" ? "player" : "score")} in one step…` : "Preparing the rows…"}
              fraction={writing.fraction}
            />
          )}
          {failure && (
            <p role="alert" className="text-sm text-red-300">
              {failure}
            </p>
          )}
          <div className="flex justify-end gap-3">
            <button type="button" className={button} disabled={writing?.locked} onClick={cancel}>
              Cancel
            </button>
            {stage.kind !== "reading" && (
              <button type="button" className={primary} disabled={writing !== null || writes === 0} onClick={go}>
                {action}
              </button>
            )}
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

const CANCELLED = "Import cancelled: nothing was imported.";

export default function Imports({ report }: { report: Report }) {
  const [names, setNames] = useState("");
  const [scores, setScores] = useState("");
  const [game, setGame] = useState("");
  const [stage, setStage] = useState<Stage | null>(null);
  const reading = useRef<AbortController | null>(null);

  /** Reads and checks the rows with a progress bar; a file refused as a whole is said on the screen. */
  const plan = async (title: string, work: (watch: Watch) => Promise<Stage>) => {
    const controller = new AbortController();
    reading.current = controller;
    // A short read goes straight to its preview; a long one shows how far it is, with Cancel.
    let fraction = 0;
    const slow = setTimeout(() => setStage({ kind: "reading", title, fraction }), 200);
    try {
      const next = await work({
        signal: controller.signal,
        progress: (done) => {
          fraction = done;
          setStage((now) => (now?.kind === "reading" ? { ...now, fraction } : now));
        },
      });
      setStage(next);
    } catch (failure) {
      setStage(null);
      if (failure instanceof ImportCancelled) report(CANCELLED);
      else report(failure instanceof FileRefused ? failure.message : `Nothing was imported: ${failureText(failure)}`, true);
    } finally {
      clearTimeout(slow);
    }
  };
  const previewPlayers = (source: NameSource, origin: Origin) =>
    plan("Import players", async (watch) => ({ kind: "players", title: "Import players", plan: await planPlayerImport(source, watch), origin }));
  const previewScores = (text: string, origin: Origin) => {
    const into = game;
    return plan("Import scores", async (watch) => ({ kind: "scores", title: "Import scores", game: into, plan: await planScoreImport(text, watch), origin }));
  };
  const readFile = async (title: string, then: (text: string, origin: Origin) => void) => {
    try {
      const file = await openImportFile();
      if (!file) return;
      const decoded = decodeFile(file.bytes);
      if ("text" in decoded) return then(decoded.text, file.path);
      setStage({ kind: "encoding", title, path: file.path, bytes: file.bytes, line: decoded.line, likely: decoded.likely, then: (text) => then(text, file.path) });
    } catch (failure) {
      report(`The file was not read: ${failureText(failure)}`, true);
    }
  };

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
          <button type="button" className={button} disabled={!names.trim()} onClick={() => void previewPlayers({ lines: names }, null)}>
            Preview players
          </button>
          <button
            type="button"
            className={button}
            onClick={() => void readFile("Import players", (text, origin) => void previewPlayers({ csv: text }, origin))}
          >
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
            onClick={() => void previewScores(scores, null)}
          >
            Preview scores
          </button>
          <button
            type="button"
            className={button}
            disabled={!game}
            onClick={() => void readFile("Import scores", (text, origin) => void previewScores(text, origin))}
          >
            Read a scores file…
          </button>
        </div>
      </div>
      {stage && (
        <ImportDialog
          stage={stage}
          onCancel={() => {
            // Reading stops at its next turn and says so itself.
            if (stage.kind === "reading") return reading.current?.abort();
            setStage(null);
            report(CANCELLED);
          }}
          onDone={(text) => {
            setStage(null);
            report(text);
            void usePlayerStore.getState().fetchPlayers();
          }}
        />
      )}
    </Section>
  );
}

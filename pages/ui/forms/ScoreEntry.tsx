import { PlusCircledIcon, ResetIcon } from "@radix-ui/react-icons";
import { useEffect, useId, useMemo, useRef, useState, type FormEvent, type KeyboardEvent, type MouseEvent } from "react";
import { stepLabel, useScoreHistory } from "../../data/history";
import { usePlayerStore } from "../../data/players";
import { eligiblePlayers } from "../../data/ranking";
import { useRosterStore } from "../../data/rosters";
import type { Game, Player } from "../../data/schema";
import { PlayerPicker, type PickerValue } from "../widgets/PlayerPicker";
import { barredPlayers, matchIndex, resolvePick, type PickResult } from "../widgets/playerMatch";
import { TextField } from "./TextField";
import { addScore, checkEntry, CREATE_FAILED, newEntry } from "./scoreEntry";
import { titleCase } from "./titleCase";

const EMPTY_PICK: PickerValue = { text: "", chosen: null };

/**
 * Undo or Redo: a press is one step, so the second click of a double-click does nothing,
 * and nor does a key held down past its first press.
 */
export function oncePerPress(action: () => void) {
  return {
    onClick: (event: MouseEvent) => {
      if (event.detail <= 1) action();
    },
    onKeyDown: (event: KeyboardEvent) => {
      if (event.repeat) event.preventDefault();
    },
  };
}

/**
 * Enters one score at a time for the game: an amount, a player, Enter. The form
 * is emptied the moment an entry is accepted, before it is stored, so keys typed
 * while it is being stored belong to the next entry. Undo takes back the
 * session's score steps newest first; Redo makes again what was taken back.
 */
export function ScoreEntry({ gameData }: { gameData: Partial<Game> }) {
  const [amount, setAmount] = useState("");
  const [pick, setPick] = useState<PickerValue>(EMPTY_PICK);
  const [message, setMessage] = useState("");
  // Why Enter named no player; shown under the picker.
  const [problem, setProblem] = useState("");
  const [stored, setStored] = useState("");
  const amountField = useRef<HTMLDivElement>(null);
  const problemId = useId();
  const newest = useScoreHistory((s) => s.steps.at(-1));
  const undone = useScoreHistory((s) => s.undone.at(-1));
  const busy = useScoreHistory((s) => s.busy);

  const players = usePlayerStore((s) => s.players);
  const rosters = useRosterStore((s) => s.rosters);
  const offered = useMemo(() => eligiblePlayers({ roster: gameData.roster ?? null }, players, rosters), [gameData, players, rosters]);
  const barred = useMemo(() => barredPlayers({ roster: gameData.roster ?? null }, players, offered, rosters), [gameData, players, offered, rosters]);
  const index = useMemo(() => matchIndex(offered, barred), [offered, barred]);

  // What the form holds now, for a store failure that comes back after it was emptied.
  const now = useRef({ amount, pick });
  now.current = { amount, pick };

  const amountInput = () => amountField.current?.querySelector<HTMLInputElement>('input[name="amount"]');
  const focusAmount = () => amountInput()?.focus();

  // Entering the amount empties it, however it is entered (a click into the middle of a kept
  // amount included), so what is typed next is the whole amount and never joins an old one.
  // Coming back to the window is not entering: the amount being typed stays.
  const windowLeft = useRef(false);
  useEffect(() => {
    const onWindowBlur = () => (windowLeft.current = document.activeElement === amountInput());
    // Back in the window somewhere else first: the next entry into the amount is a real one.
    const onFocusIn = (event: FocusEvent) => event.target !== amountInput() && (windowLeft.current = false);
    window.addEventListener("blur", onWindowBlur);
    document.addEventListener("focusin", onFocusIn);
    return () => {
      window.removeEventListener("blur", onWindowBlur);
      document.removeEventListener("focusin", onFocusIn);
    };
  }, []);
  const onAmountFocus = () => {
    if (windowLeft.current) windowLeft.current = false;
    else setAmount("");
  };

  useEffect(() => {
    void usePlayerStore.getState().fetchPlayers();
    focusAmount();
  }, []);

  const submit = (resolved: PickResult<Player>) => {
    const player = resolved.player;
    const entry = { ...newEntry(gameData), amount, player: player?.snowflake ?? "" };
    const refused = checkEntry(entry);
    if (refused) {
      // An unnamed player is told as such, under the picker: no match, or several.
      if (refused === "Please select a player" && resolved.problem) setProblem(resolved.problem);
      else setMessage(refused);
      if (player) setPick({ text: player.name, chosen: player.snowflake });
      return;
    }
    // Taken and emptied now; what is typed from here on is the next entry.
    setAmount("");
    setPick(EMPTY_PICK);
    setMessage("");
    setProblem("");
    focusAmount();
    void addScore(entry).then((result) => {
      if (result.ok) {
        useScoreHistory.getState().record({ kind: "add", score: result.score, name: player!.name });
        setStored(`${result.score.amount} for ${player!.name}`);
      } else {
        const why = result.cause ? ` — ${result.cause}` : "";
        setMessage(result.message === CREATE_FAILED ? `${CREATE_FAILED}: ${amount} for ${player!.name} was not stored${why}` : result.message);
        // Back into the form, unless the operator has started the next entry.
        if (now.current.amount === "" && now.current.pick.text === "") {
          setAmount(amount);
          setPick({ text: player!.name, chosen: player!.snowflake });
        }
      }
    });
  };

  // Enter in the amount or a click on the button: the player is the one the picker's text names.
  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    submit(resolvePick(index, pick.text, pick.chosen, null));
  };

  const step = async (way: "undo" | "redo") => {
    const failure = await useScoreHistory.getState()[way]();
    setMessage(failure ?? "");
    setProblem("");
    if (!failure) setStored("");
    focusAmount();
  };
  const historyButton =
    "block w-full cursor-pointer truncate rounded-full border border-slate-500 px-3 py-1 text-center text-sm text-slate-100 hover:bg-slate-700 disabled:opacity-50";

  return (
    <form
      onSubmit={onSubmit}
      className="flex w-full max-w-md flex-col gap-3 rounded-xl border border-slate-700 bg-slate-800/80 p-5 shadow-lg"
      data-testid="score-entry"
    >
      <h3 className="text-lg font-semibold text-white">Update Player {titleCase(newEntry(gameData).units)}</h3>
      {/* Above the fields: Tab and Enter typed on after a refused entry never reach it. */}
      {(newest || undone) && (
        <div className="flex flex-col gap-2">
          {newest && (
            <button type="button" {...oncePerPress(() => void step("undo"))} disabled={busy} className={historyButton} title={`Undo ${stepLabel(newest)}`}>
              <ResetIcon aria-hidden className="mr-1 inline align-[-2px]" />
              Undo {stepLabel(newest)}
            </button>
          )}
          {undone && (
            <button type="button" {...oncePerPress(() => void step("redo"))} disabled={busy} className={historyButton} title={`Redo ${stepLabel(undone)}`}>
              <ResetIcon aria-hidden className="mr-1 inline -scale-x-100 align-[-2px]" />
              Redo {stepLabel(undone)}
            </button>
          )}
        </div>
      )}
      <div ref={amountField}>
        <TextField
          name="amount"
          value={amount}
          align="right"
          placeholder="0"
          changeHandler={(event) => setAmount(event.target.value)}
          focusHandler={onAmountFocus}
        />
      </div>
      <PlayerPicker
        players={offered}
        barred={barred}
        value={pick}
        onValueChange={(value) => {
          setPick(value);
          setProblem("");
        }}
        onChoose={(player) => setPick({ text: player.name, chosen: player.snowflake })}
        onEnter={submit}
        placeholder="Select Player"
        name="player"
        describedBy={problem ? problemId : undefined}
      />
      {problem !== "" && (
        <p id={problemId} role="alert" className="-mt-2 text-sm text-red-400" data-testid="pick-problem">
          {problem}
        </p>
      )}
      <button
        type="submit"
        className="flex w-full cursor-pointer items-center justify-center gap-1 rounded-full bg-sky-600 px-5 py-2.5 font-medium text-white shadow hover:bg-sky-500 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-sky-300"
      >
        <PlusCircledIcon aria-hidden /> Add Score
      </button>
      {stored !== "" && (
        <p role="status" className="text-sm text-slate-300" data-testid="last-added">
          Stored <span className="font-medium text-white">{stored}</span>
        </p>
      )}
      {message !== "" && (
        <p role="alert" className="rounded-md bg-red-100 px-3 py-2 text-sm text-red-700">
          {message}
        </p>
      )}
    </form>
  );
}

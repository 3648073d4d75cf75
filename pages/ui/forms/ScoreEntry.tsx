import { PlusCircledIcon, ResetIcon } from "@radix-ui/react-icons";
import { useCallback, useEffect, useMemo, useRef, useState, type FormEvent, type KeyboardEvent } from "react";
import { usePlayerStore } from "../../data/players";
import { eligiblePlayers } from "../../data/ranking";
import { useRosterStore } from "../../data/rosters";
import type { Game, Score } from "../../data/schema";
import { SelectField } from "./SelectField";
import { TextField } from "./TextField";
import { addScore, newEntry, undoScore } from "./scoreEntry";
import { titleCase } from "./titleCase";

interface Added {
  score: Score;
  player: string;
}

/**
 * Enters one score at a time for the game: an amount, a player, "Add Score".
 * Enter in the amount or on a chosen player adds it, and focus goes back to the
 * amount, so a stream of scores needs no mouse. The last add can be taken back.
 */
export function ScoreEntry({ gameData }: { gameData: Partial<Game> }) {
  const [entry, setEntry] = useState(() => newEntry(gameData));
  const [message, setMessage] = useState("");
  const [added, setAdded] = useState<Added | null>(null);
  const form = useRef<HTMLFormElement>(null);
  const busy = useRef(false);

  const players = usePlayerStore((s) => s.players);
  const rosters = useRosterStore((s) => s.rosters);
  const selections = useMemo(
    () =>
      eligiblePlayers({ roster: gameData.roster ?? null }, players, rosters).map((p) => ({ label: p.name, value: p.snowflake, data: { snowflake: p.snowflake } })),
    [gameData, players, rosters],
  );

  useEffect(() => {
    void usePlayerStore.getState().fetchPlayers();
  }, []);

  // The select is drawn again only when its options or its value change, not on
  // every keystroke in the amount: a game may offer a thousand players.
  const choose = useCallback((player: string) => setEntry((e) => ({ ...e, player })), []);
  const playerSelect = useMemo(
    () => (
      <SelectField
        selections={selections}
        defaultValue={entry.player}
        selectPlaceholder="Select Player"
        handleSelect={choose}
        moreClasses="w-full min-h-11"
      />
    ),
    [selections, entry.player, choose],
  );

  const submit = async () => {
    if (busy.current) return;
    busy.current = true;
    try {
      const result = await addScore(entry);
      if (!result.ok) {
        setMessage(result.message);
        return;
      }
      const player = players.find((p) => p.snowflake === result.score.player)?.name ?? result.score.player;
      setAdded({ score: result.score, player });
      setEntry(newEntry(gameData));
      form.current?.querySelector<HTMLInputElement>('input[name="amount"]')?.focus();
    } finally {
      busy.current = false;
    }
  };

  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    void submit();
  };

  // Enter on the closed player select adds the score instead of opening the list.
  const onKeyDownCapture = (event: KeyboardEvent) => {
    const target = event.target as HTMLElement;
    if (event.key !== "Enter" || target.getAttribute("role") !== "combobox") return;
    if (target.getAttribute("aria-expanded") === "true" || entry.player === "") return;
    event.preventDefault();
    event.stopPropagation();
    void submit();
  };

  const undo = async () => {
    if (!added) return;
    const failure = await undoScore(added.score);
    if (failure) setMessage(failure);
    else setAdded(null);
  };

  return (
    <form
      ref={form}
      onSubmit={onSubmit}
      onKeyDownCapture={onKeyDownCapture}
      className="flex w-full max-w-md flex-col gap-3 rounded-xl border border-slate-700 bg-slate-800/80 p-5 shadow-lg"
      data-testid="score-entry"
    >
      <h3 className="text-lg font-semibold text-white">Update Player {titleCase(entry.units)}</h3>
      <TextField
        name="amount"
        value={entry.amount}
        align="right"
        placeholder="0"
        changeHandler={(event) => setEntry((e) => ({ ...e, amount: event.target.value }))}
        focusHandler={() => setEntry((e) => ({ ...e, amount: "" }))}
      />
      {playerSelect}
      <button
        type="submit"
        className="flex w-full cursor-pointer items-center justify-center gap-1 rounded-full bg-sky-600 px-5 py-2.5 font-medium text-white shadow hover:bg-sky-500 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-sky-300"
      >
        <PlusCircledIcon aria-hidden /> Add Score
      </button>
      {added && (
        <div className="flex items-center justify-between gap-2 rounded-md bg-slate-900/70 px-3 py-2 text-sm text-slate-200" data-testid="last-added">
          <span>
            {added.score.amount} for {added.player}
          </span>
          <button
            type="button"
            onClick={undo}
            className="flex cursor-pointer items-center gap-1 rounded-full border border-slate-500 px-3 py-1 text-slate-100 hover:bg-slate-700"
          >
            <ResetIcon aria-hidden /> Undo
          </button>
        </div>
      )}
      {message !== "" && (
        <p role="alert" className="rounded-md bg-red-100 px-3 py-2 text-sm text-red-700">
          {message}
        </p>
      )}
    </form>
  );
}

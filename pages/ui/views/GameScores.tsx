import { useVirtualizer } from "@tanstack/react-virtual";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { openBoard } from "../../data/changes";
import { useGameStore } from "../../data/games";
import { useScoreHistory } from "../../data/history";
import { usePlayerStore } from "../../data/players";
import { eligiblePlayers, rankRule } from "../../data/ranking";
import { useRosterStore } from "../../data/rosters";
import type { Game, Player, Score } from "../../data/schema";
import { PAGE_ROWS, useScoreList } from "../../data/scoreList";
import { useScoreStore, type ListedScore } from "../../data/scores";
import { checkForm, scoreSchema } from "../../data/validation";
import { PlayerPicker, type PickerValue } from "../widgets/PlayerPicker";
import { barredPlayers, matchIndex, resolvePick, type Pickable, type PickResult } from "../widgets/playerMatch";

const ROW_HEIGHT = 44;

/** "1200 for Ada": what a history step or a message names. */
export const scoreLabel = (score: { amount: number | string }, name: string | null) => `${score.amount} for ${name ?? "a deleted player"}`;

/** Stored UTC text ("2025-03-01 12:00:00") in the operator's local time. */
export function localTime(stamp: string | null | undefined): string {
  if (!stamp) return "";
  const date = new Date(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/.test(stamp) ? `${stamp.replace(" ", "T")}Z` : stamp);
  return Number.isNaN(date.getTime()) ? stamp : date.toLocaleString();
}

const withoutExtras = ({ name: _name, position: _position, ...score }: ListedScore): Score => score;

function RowEditor({ row, game, onDone }: { row: ListedScore; game: Partial<Game>; onDone(message: string): void }) {
  const players = usePlayerStore((s) => s.players);
  const rosters = useRosterStore((s) => s.rosters);
  // The game's players, and the score's own player even when the roster no longer takes them.
  const offered = useMemo(() => {
    const list = eligiblePlayers({ roster: game.roster ?? null }, players, rosters);
    return list.some((p) => p.snowflake === row.player) ? list : [...players.filter((p) => p.snowflake === row.player), ...list];
  }, [players, rosters, game.roster, row.player]);
  const barred = useMemo(() => barredPlayers({ roster: game.roster ?? null }, players, offered, rosters), [players, offered, rosters, game.roster]);
  const index = useMemo(() => matchIndex(offered, barred), [offered, barred]);
  const [amount, setAmount] = useState(String(row.amount));
  const [pick, setPick] = useState<PickerValue>({ text: row.name ?? "", chosen: row.name === null ? null : row.player });
  const [problem, setProblem] = useState("");
  const input = useRef<HTMLInputElement>(null);
  // Selected as the editor is drawn, before the next key stroke: an operator who
  // clicks "Change" and types at once replaces the amount instead of adding to it.
  useLayoutEffect(() => input.current?.select(), []);

  // The player is the one the picker's text names (Enter in it has already resolved it).
  const save = async (resolved: PickResult<Player> = resolvePick(index, pick.text, pick.chosen, null)) => {
    // A deleted player's score keeps its player while the field is left empty.
    const keepDeleted = row.name === null && pick.text.trim() === "";
    if (!resolved.player && !keepDeleted) {
      setProblem(resolved.problem ?? "Please select a player");
      return;
    }
    const player = resolved.player?.snowflake ?? row.player;
    const checked = checkForm(scoreSchema, { units: row.units, amount, player, game: row.game });
    if (!checked.success) {
      setProblem(checked.issues[0]!.message);
      return;
    }
    try {
      const before = withoutExtras(row);
      const after = await useScoreStore.getState().changeScore(before, { amount, player });
      const name = players.find((p) => p.snowflake === after.player)?.name ?? null;
      void useScoreList.getState().reload([row.game, after.game]);
      useScoreHistory.getState().record({ kind: "change", before, after, beforeName: row.name, afterName: name });
      onDone(`Changed to ${scoreLabel(after, name)}.`);
    } catch {
      setProblem("Failed to change score");
    }
  };

  return (
    <form
      className="flex h-full items-center gap-2 px-3"
      onSubmit={(event) => {
        event.preventDefault();
        void save();
      }}
      onKeyDown={(event) => {
        if (event.key === "Escape") onDone("");
      }}
    >
      <input
        ref={input}
        aria-label="Amount"
        value={amount}
        onChange={(event) => setAmount(event.target.value)}
        className="w-28 rounded border border-slate-600 bg-slate-950 px-2 py-1 text-right text-white [color-scheme:dark]"
      />
      <div className="max-w-64 min-w-0 flex-1">
        <PlayerPicker
          players={offered}
          barred={barred}
          value={pick}
          onValueChange={(next) => {
            setPick(next);
            setProblem("");
          }}
          onChoose={(p) => setPick({ text: p.name, chosen: p.snowflake })}
          onEnter={(result) => void save(result)}
          label="Player"
          placeholder={row.name === null ? "Deleted player" : "Player"}
          compact
        />
      </div>
      <button type="submit" className="rounded bg-sky-600 px-3 py-1 hover:bg-sky-500">
        Save
      </button>
      <button type="button" onClick={() => onDone("")} className="rounded px-3 py-1 text-slate-300 hover:bg-slate-700">
        Cancel
      </button>
      {problem && (
        <span role="alert" className="truncate text-sm text-red-400">
          {problem}
        </span>
      )}
    </form>
  );
}

function Row({ row, game, index, total, onMessage }: { row: ListedScore; game: Partial<Game>; index: number; total: number; onMessage(text: string): void }) {
  const [mode, setMode] = useState<"show" | "edit" | "delete">("show");
  const done = (message: string) => {
    setMode("show");
    if (message) onMessage(message);
  };
  // What was said about the last score is gone once another is taken up.
  const start = (next: "edit" | "delete") => {
    onMessage("");
    setMode(next);
  };
  const remove = async () => {
    try {
      const score = await useScoreStore.getState().removeScore(row.snowflake);
      void useScoreList.getState().reload([score.game]);
      useScoreHistory.getState().record({ kind: "delete", score, name: row.name });
      onMessage(`Deleted ${scoreLabel(score, row.name)}.`);
    } catch {
      setMode("show");
      onMessage("Failed to delete score");
    }
  };
  const place = row.position === null ? "—" : `#${row.position}`;
  const why = row.name === null ? "Deleted player: on no board" : row.position === null ? "Does not count on the board" : `Place ${row.position} on the board`;
  return (
    <div role="listitem" aria-setsize={total} aria-posinset={index + 1} data-score={row.snowflake} className={`h-full ${index % 2 ? "bg-slate-900/40" : ""}`}>
      {mode === "edit" ? (
        <RowEditor row={row} game={game} onDone={done} />
      ) : (
        <div className="grid h-full grid-cols-[3.5rem_minmax(0,1fr)_7rem_6rem_11rem_9.5rem] items-center gap-2 px-3">
          <span title={why} className={row.position === null ? "text-slate-500" : "font-semibold text-amber-300"} data-cell="place">
            {place}
          </span>
          <span className={`truncate ${row.name === null ? "text-slate-500 italic" : ""}`} title={row.name ?? "Deleted player"} data-cell="player">
            {row.name ?? "Deleted player"}
          </span>
          <span className="text-right tabular-nums" data-cell="amount">
            {row.amount}
          </span>
          <span className="truncate text-slate-400" data-cell="unit">
            {row.units}
          </span>
          <span className="truncate text-sm text-slate-400" data-cell="time">
            {localTime(row.created_at)}
          </span>
          {mode === "delete" ? (
            <span className="flex gap-1">
              <button type="button" onClick={() => void remove()} className="rounded bg-red-700 px-2 py-1 text-sm hover:bg-red-600">
                Delete
              </button>
              <button type="button" onClick={() => setMode("show")} className="rounded px-2 py-1 text-sm text-slate-300 hover:bg-slate-700">
                Keep
              </button>
            </span>
          ) : (
            <span className="flex gap-1">
              <button type="button" onClick={() => start("edit")} className="rounded px-2 py-1 text-sm text-sky-300 hover:bg-slate-700" aria-label={`Change ${scoreLabel(row, row.name)}`}>
                Change
              </button>
              <button type="button" onClick={() => start("delete")} className="rounded px-2 py-1 text-sm text-red-300 hover:bg-slate-700" aria-label={`Delete ${scoreLabel(row, row.name)}`}>
                Delete
              </button>
            </span>
          )}
        </div>
      )}
    </div>
  );
}

/**
 * Every stored score of the game, newest first, with its place on the board under
 * the game's rule; a player filter; each row can be changed or deleted. Only the
 * rows in view are fetched and drawn, so a hundred thousand scores open and scroll
 * as fast as ten.
 */
export default function GameScores({ game, player: initialPlayer = "" }: { game: Partial<Game>; player?: string }) {
  const snowflake = game.snowflake ?? "";
  const stored = useGameStore((s) => s.games.find((g) => g.snowflake === snowflake));
  const rule = rankRule(stored ?? game);
  const [player, setPlayer] = useState(initialPlayer);
  const [message, setMessage] = useState("");
  const players = usePlayerStore((s) => s.players);
  const shown = useScoreList((s) => s.shown);
  const current = shown !== null && shown.game === snowflake && shown.rule === rule && (shown.player ?? "") === player;
  const count = useScoreList((s) => (current ? s.count : null));
  const pages = useScoreList((s) => s.pages);
  const rowAt = (index: number): ListedScore | undefined => (current ? pages[Math.floor(index / PAGE_ROWS)]?.[index % PAGE_ROWS] : undefined);
  const total = count ?? 0;
  const loaded = count !== null;
  const error = useScoreList((s) => s.error);

  useEffect(() => {
    if (usePlayerStore.getState().players.length === 0) void usePlayerStore.getState().fetchPlayers();
  }, []);
  useEffect(() => (snowflake ? openBoard(snowflake) : undefined), [snowflake]);
  useEffect(() => {
    if (snowflake) void useScoreList.getState().show({ game: snowflake, rule, player: player || null });
  }, [snowflake, rule, player]);

  const sorted = useMemo(() => [...players].sort((a, b) => a.name.localeCompare(b.name)), [players]);
  // The filter's text: the filtered player's name once the players are in, or what is being typed.
  const [pick, setPick] = useState<PickerValue>({ text: "", chosen: initialPlayer || null });
  const [pickProblem, setPickProblem] = useState("");
  const named = player ? players.find((p) => p.snowflake === player) : undefined;
  useEffect(() => {
    if (named && pick.chosen === named.snowflake && pick.text === "") setPick({ text: named.name, chosen: named.snowflake });
  }, [named]);
  const filterBy = (chosen: Pickable | null) => {
    setPlayer(chosen?.snowflake ?? "");
    setPick(chosen ? { text: chosen.name, chosen: chosen.snowflake } : { text: "", chosen: null });
    setPickProblem("");
  };
  const scroller = useRef<HTMLDivElement>(null);
  const virtual = useVirtualizer({ count: total, getScrollElement: () => scroller.current, estimateSize: () => ROW_HEIGHT, overscan: 8 });
  const items = virtual.getVirtualItems();
  const first = items[0]?.index ?? 0;
  const last = items.at(-1)?.index ?? 0;
  // Only the pages under the rows in view are asked for, as the list scrolls.
  useEffect(() => {
    if (current && total > 0) void useScoreList.getState().want(first, last);
  }, [current, total, first, last]);

  return (
    <section className="flex h-full w-full flex-col gap-3 px-6 pt-4 text-white" data-testid="game-scores">
      <div className="flex flex-wrap items-end justify-between gap-3">
        <div>
          <h2 className="text-2xl font-light">{game.name} Scores</h2>
          <p className="text-sm text-slate-400">
            {loaded ? `${total} ${total === 1 ? "score" : "scores"}` : "Loading..."} · the board ranks by {rule === "best" ? "each player's best score" : "each player's latest score"}
          </p>
        </div>
        <div className="flex flex-col items-end gap-1 text-sm">
          <div className="flex items-center gap-2">
            <span aria-hidden>Player</span>
            <div className="w-72">
              <PlayerPicker
                players={sorted}
                value={pick}
                onValueChange={(next) => {
                  setPick(next);
                  setPickProblem("");
                  // An emptied field shows every player's scores again.
                  if (next.text.trim() === "") setPlayer("");
                }}
                onChoose={filterBy}
                onEnter={(result) => (result.player ? filterBy(result.player) : result.problem ? setPickProblem(result.problem) : filterBy(null))}
                label="Player filter"
                placeholder={player && !named && players.length > 0 ? "Deleted player" : "All players"}
                compact
              />
            </div>
            {player !== "" && (
              <button type="button" onClick={() => filterBy(null)} className="rounded px-2 py-1 whitespace-nowrap text-sky-300 hover:bg-slate-700">
                All players
              </button>
            )}
          </div>
          {pickProblem && (
            <span role="alert" className="text-red-400">
              {pickProblem}
            </span>
          )}
        </div>
      </div>
      <div className="grid grid-cols-[3.5rem_minmax(0,1fr)_7rem_6rem_11rem_9.5rem] gap-2 border-b border-slate-700 px-3 pb-1 text-xs tracking-wider text-slate-400 uppercase" aria-hidden>
        <span>Place</span>
        <span>Player</span>
        <span className="text-right">Amount</span>
        <span>Unit</span>
        <span>Entered</span>
        <span />
      </div>
      <div ref={scroller} className="min-h-0 flex-1 overflow-auto rounded-xl border border-slate-700 bg-slate-900/60" style={{ maxHeight: "calc(var(--view-h) - 290px)" }}>
        {loaded && total === 0 ? (
          <p className="p-4 text-slate-400">No scores yet.</p>
        ) : (
          <div role="list" aria-label="Scores" style={{ height: virtual.getTotalSize(), position: "relative" }}>
            {items.map((item) => {
              const row = rowAt(item.index);
              return (
                <div key={row?.snowflake ?? `row-${item.index}`} style={{ position: "absolute", top: 0, left: 0, right: 0, height: ROW_HEIGHT, transform: `translateY(${item.start}px)` }}>
                  {row ? <Row row={row} game={stored ?? game} index={item.index} total={total} onMessage={setMessage} /> : <div aria-hidden className="h-full px-3 py-3 text-slate-600">…</div>}
                </div>
              );
            })}
          </div>
        )}
      </div>
      <p role="status" className="min-h-6 text-sm text-slate-300">
        {message || (error && !loaded ? `Error: ${error}` : "")}
      </p>
    </section>
  );
}

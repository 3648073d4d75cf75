import { Fragment, useEffect, useId, useMemo, useState } from "react";
import { findBySnowflake, useExperienceStore } from "../../data/experience";
import { usePlayerStore } from "../../data/players";
import { changeRoster, withMember, withoutMember, type RosterList } from "../../data/rosters";
import type { Player, Roster } from "../../data/schema";
import { Chip } from "../lists/Chip";
import { ONE_LINE } from "../lists/stamp";
import { PlayerPicker, type PickerValue } from "../widgets/PlayerPicker";
import type { Barred } from "../widgets/playerMatch";

interface Section {
  heading: string;
  list: RosterList;
  /** Shown when the list is empty; sections without one are hidden then. */
  emptyText?: string;
  addable: boolean;
}

const SECTIONS: Section[] = [
  { heading: "Participants", list: "allow", emptyText: "All non-banned players allowed.", addable: true },
  { heading: "Banned Players", list: "deny", emptyText: "No players selected.", addable: true },
  { heading: "Opt In", list: "opt_in", addable: false },
  { heading: "Opt Out", list: "opt_out", addable: false },
];

/** Players offered for adding: neither allowed nor banned yet (opting in or out does not count). */
export function rosterCandidates(roster: Pick<Roster, "allow" | "deny"> | undefined, players: Player[]): Player[] {
  const taken = new Set([...(roster?.allow ?? []), ...(roster?.deny ?? [])]);
  return players.filter((player) => !taken.has(player.snowflake));
}

/** Players already listed, found by name only to say where they are. */
export function listedPlayers(roster: Pick<Roster, "allow" | "deny"> | undefined, players: Player[]): Barred<Player>[] {
  const banned = new Set(roster?.deny ?? []);
  const allowed = new Set(roster?.allow ?? []);
  return players.flatMap((player) =>
    banned.has(player.snowflake) ? [{ player, reason: "already banned" }] : allowed.has(player.snowflake) ? [{ player, reason: "already a participant" }] : [],
  );
}

/** "Add Player": adds the player clicked, or on Enter the one player the text names; else says why. */
function AddPlayer({ candidates, listed, add }: { candidates: Player[]; listed: Barred<Player>[]; add: (player: Player) => void }) {
  const problemId = useId();
  const [value, setValue] = useState<PickerValue>({ text: "", chosen: null });
  const [problem, setProblem] = useState("");
  const take = (player: Player) => {
    add(player);
    setValue({ text: "", chosen: null });
    setProblem("");
  };
  return (
    <div className="flex max-w-sm flex-col gap-1">
      <PlayerPicker
        players={candidates}
        barred={listed}
        value={value}
        onValueChange={(next) => {
          setValue(next);
          setProblem("");
        }}
        onChoose={take}
        onEnter={(result) => (result.player ? take(result.player) : setProblem(result.problem ?? "Type a player's name"))}
        placeholder="Add Player"
        label="Add Player"
        describedBy={problem ? problemId : undefined}
      />
      {problem !== "" && (
        <p id={problemId} role="alert" className="text-sm text-red-400">
          {problem}
        </p>
      )}
    </div>
  );
}

interface Removal {
  list: RosterList;
  snowflake: string;
  name: string;
  /** Where the player stood in the list before. */
  at: number[];
}

function UndoRemove({ removal, onUndo }: { removal: Removal; onUndo(removal: Removal): void }) {
  return (
    <button
      type="button"
      onClick={() => onUndo(removal)}
      title={`Undo remove ${removal.name}`}
      className="inline-flex max-w-[22rem] cursor-pointer items-center rounded-full border border-dashed border-slate-500 px-3 py-0.5 text-lg text-slate-200 hover:bg-slate-800 focus-visible:outline-2 focus-visible:outline-sky-400"
    >
      <span className={ONE_LINE}>Undo remove {removal.name}</span>
    </button>
  );
}

function RosterPanel({ roster }: { roster: Roster | undefined }) {
  const players = usePlayerStore((s) => s.players);
  const loading = usePlayerStore((s) => s.loading);
  const error = usePlayerStore((s) => s.error);

  useEffect(() => {
    void usePlayerStore.getState().fetchPlayers();
  }, []);

  const candidates = useMemo(() => rosterCandidates(roster, players), [roster, players]);
  // The last removal, offered back in place of its chip until the next change.
  const [removed, setRemoved] = useState<Removal | null>(null);
  const listed = useMemo(() => listedPlayers(roster, players), [roster, players]);

  // Every change is saved at once; saves of the roster queue up, each building
  // on the one before, so quick clicks all end up stored.
  const save = (change: (r: Roster) => Roster) => {
    if (!roster) return;
    changeRoster(roster, change).then(
      (updated) => {
        console.log("roster update response", updated);
        const { selected, } = useExperienceStore.getState().experience;
        // The operator may have moved on to another record meanwhile.
        if ("roster" in selected && selected.roster.snowflake === updated.snowflake) {
          useExperienceStore.getState().setExpSelected({ roster: updated });
        }
      },
      (failure) => console.error("Failed to edit roster:", failure),
    );
  };

  // The player goes back where they were (every place, had they been listed twice).
  const undo = (removal: Removal) => {
    setRemoved(null);
    save((r) => {
      const list = [...(r[removal.list] ?? [])];
      for (const at of removal.at) list.splice(Math.min(at, list.length), 0, removal.snowflake);
      return { ...r, [removal.list]: list };
    });
  };

  // Opening a roster refreshes the players the list has just loaded: the panel stays drawn
  // with those meanwhile, rather than being swapped for "Loading..." on every opening.
  if (loading && players.length === 0) return <p className="text-slate-300">Loading...</p>;
  if (error) return <p className="text-red-400">Error: {error}</p>;

  return (
    <section className="flex max-h-full w-full max-w-3xl flex-col gap-6 overflow-auto rounded-2xl border border-slate-700 bg-slate-900/70 p-8 text-white shadow-xl">
      {roster && <h2 className="text-3xl font-light">{roster.name}</h2>}
      {SECTIONS.map((section) => {
        const entries = roster?.[section.list] ?? [];
        if (!section.emptyText && entries.length === 0) return null;
        return (
          <div key={section.list} className="flex flex-col gap-3" data-section={section.list}>
            <h3 className="text-sm font-semibold tracking-wider text-slate-400 uppercase">{section.heading}</h3>
            <div className="flex flex-wrap gap-2">
              {entries.map((snowflake, index) => {
                const name = findBySnowflake(snowflake, players)?.name ?? snowflake;
                return (
                  <Fragment key={`${snowflake}:${index}`}>
                    {removed?.list === section.list && removed.at[0] === index && <UndoRemove removal={removed} onUndo={undo} />}
                    <Chip
                      text={name}
                      onRemove={() => {
                        setRemoved({ list: section.list, snowflake, name, at: entries.flatMap((s, i) => (s === snowflake ? [i] : [])) });
                        save((r) => withoutMember(r, section.list, snowflake));
                      }}
                      removeLabel={`Remove ${name} from ${section.heading}`}
                    />
                  </Fragment>
                );
              })}
              {removed?.list === section.list && removed.at[0]! >= entries.length && <UndoRemove removal={removed} onUndo={undo} />}
              {entries.length === 0 && removed?.list !== section.list && <p className="text-slate-500">{section.emptyText}</p>}
            </div>
            {section.addable && (
              <AddPlayer candidates={candidates} listed={listed} add={(player) => (setRemoved(null), save((r) => withMember(r, section.list, player.snowflake)))} />
            )}
          </div>
        );
      })}
      {!roster && <p className="text-slate-500">No roster selected</p>}
    </section>
  );
}

/** A roster's membership: who may appear on its games' boards, who is banned. */
export function RosterView() {
  const roster = useExperienceStore((s) => ("roster" in s.experience.selected ? s.experience.selected.roster : undefined));
  return <RosterPanel key={`${roster?.id}:${roster?.name}`} roster={roster} />;
}

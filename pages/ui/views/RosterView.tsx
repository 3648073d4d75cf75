import { useEffect, useId, useMemo, useState } from "react";
import { findBySnowflake, useExperienceStore } from "../../data/experience";
import { usePlayerStore } from "../../data/players";
import { changeRoster, withMember, withoutMember, type RosterList } from "../../data/rosters";
import type { Player, Roster } from "../../data/schema";
import { Chip } from "../lists/Chip";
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

function RosterPanel({ roster }: { roster: Roster | undefined }) {
  const players = usePlayerStore((s) => s.players);
  const loading = usePlayerStore((s) => s.loading);
  const error = usePlayerStore((s) => s.error);

  useEffect(() => {
    void usePlayerStore.getState().fetchPlayers();
  }, []);

  const candidates = useMemo(() => rosterCandidates(roster, players), [roster, players]);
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
              {entries.map((snowflake, index) => (
                <Chip
                  key={`${snowflake}:${index}`}
                  text={findBySnowflake(snowflake, players)?.name ?? snowflake}
                  actionIcon="remove"
                  handleClick={() => save((r) => withoutMember(r, section.list, snowflake))}
                />
              ))}
              {entries.length === 0 && <p className="text-slate-500">{section.emptyText}</p>}
            </div>
            {section.addable && (
              <AddPlayer candidates={candidates} listed={listed} add={(player) => save((r) => withMember(r, section.list, player.snowflake))} />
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

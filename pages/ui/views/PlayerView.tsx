import { PersonIcon } from "@radix-ui/react-icons";
import { useExperienceStore } from "../../data/experience";
import type { Player } from "../../data/records";
import { Stamps } from "../lists/Stamps";

const SECTIONS = ["Included in Games", "Banned in Games", "Included in Rosters", "Banned in Rosters"];

function PlayerPanel({ player }: { player: Partial<Player> }) {
  return (
    <div className="flex h-full w-full flex-col gap-6 overflow-auto p-8">
      <div className="flex flex-col gap-2 rounded-2xl bg-slate-800/70 p-6">
        <h2 className="flex flex-wrap items-center gap-3 text-3xl font-semibold">
          <PersonIcon width={28} height={28} aria-hidden />
          {player.name}
          {player.snowflake ? <small className="text-base font-normal text-slate-400">#{player.snowflake}</small> : null}
        </h2>
        <Stamps created={player.created_at} updated={player.updated_at} align="left" />
      </div>
      <div className="grid grid-cols-2 gap-4">
        {SECTIONS.map((heading) => (
          <section key={heading} className="rounded-xl border border-slate-700 bg-slate-900/60 p-4">
            <h3 className="mb-2 text-lg font-semibold">{heading}</h3>
            <p className="text-slate-400">No games found.</p>
          </section>
        ))}
      </div>
    </div>
  );
}

/** A player's detail. */
export function PlayerView() {
  const player = useExperienceStore((state) => ("player" in state.experience.selected ? state.experience.selected.player : undefined));
  const shown: Partial<Player> = player ?? {};
  return <PlayerPanel key={`${shown.id}:${shown.name}`} player={shown} />;
}

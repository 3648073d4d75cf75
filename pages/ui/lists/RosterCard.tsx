import * as Separator from "@radix-ui/react-separator";
import { BookmarkIcon, PersonIcon } from "@radix-ui/react-icons";
import { usePlayerStore } from "../../data/players";
import type { Roster } from "../../data/records";
import { DamagedMark } from "../widgets/DamagedMark";
import { Card } from "./Card";
import { colorForName } from "./colors";
import type { CardItem } from "./GameCard";
import { Stamps } from "./Stamps";
import { memberSummary } from "./summary";
import { ONE_LINE } from "./stamp";

/** A roster in the rosters list: tile, name, description, who it lets in, stamps. */
export function RosterCard({ item }: { item: CardItem<Roster> }) {
  const { id, name, description, allow, created_at, updated_at } = item;
  const players = usePlayerStore((state) => state.players);
  return (
    <Card onOpen={() => item.handleClick(id)}>
      <div className="flex items-start gap-4">
        <div className={`flex h-14 w-14 shrink-0 items-center justify-center rounded-lg ${colorForName(name ?? "")}`}>
          <BookmarkIcon width={40} height={40} className="text-slate-100" aria-hidden />
        </div>
        <div className="flex min-w-0 flex-1 flex-col gap-1">
          <div className="flex min-w-0 items-center gap-3">
            {name ? <h3 className={`${ONE_LINE} text-2xl font-semibold`} title={name}>{name}</h3> : null}
            <DamagedMark kind="roster" record={item} />
          </div>
          {description ? <p className="text-slate-300">{description}</p> : null}
          <p className="flex items-center gap-1.5 overflow-x-clip text-ellipsis whitespace-nowrap leading-[1.35] text-sm text-slate-400">
            <PersonIcon className="shrink-0" aria-hidden />
            <span className="overflow-x-clip text-ellipsis whitespace-nowrap leading-[1.35]">{memberSummary(allow, players)}</span>
          </p>
        </div>
      </div>
      <Separator.Root decorative className="h-px bg-slate-700" />
      <Stamps created={created_at} updated={updated_at} />
    </Card>
  );
}

import * as Separator from "@radix-ui/react-separator";
import { BookmarkIcon, ClockIcon, MixIcon, StarIcon, TableIcon } from "@radix-ui/react-icons";
import { findBySnowflake } from "../../data/experience";
import type { Game } from "../../data/records";
import { damagedRosterOf } from "../../data/ranking";
import { useRosterStore } from "../../data/rosters";
import { DamagedMark } from "../widgets/DamagedMark";
import { Card } from "./Card";
import { Chip } from "./Chip";
import { colorForName } from "./colors";
import { Stamps } from "./Stamps";
import { ONE_LINE } from "./stamp";

const CATEGORY_ICONS = {
  table: TableIcon,
  "turn-order": ClockIcon,
  "tourney-bracket": MixIcon,
  roster: BookmarkIcon,
  everyone: StarIcon,
};

export function categoryIcon(category: string | undefined) {
  return (category && CATEGORY_ICONS[category as keyof typeof CATEGORY_ICONS]) || MixIcon;
}

export type CardItem<T> = Partial<T> & { handleClick: (id: number | null | undefined) => void };

/** A game in the games list: category tile, name, roster chip, description, stamps. */
export function GameCard({ item }: { item: CardItem<Game> }) {
  const { id, name, data, description, created_at, updated_at } = item;
  const roster = "roster" in item ? item.roster : undefined;
  const category = data?.category;
  const rosters = useRosterStore((state) => state.rosters);
  const damagedRoster = roster ? damagedRosterOf({ roster }, rosters) : undefined;
  const Icon = categoryIcon(category);
  const tile = category === "roster" ? colorForName(name ?? "") : "bg-slate-700";
  return (
    <Card onOpen={() => item.handleClick(id)}>
      <div className="flex items-start gap-4">
        <div className={`flex h-14 w-14 shrink-0 items-center justify-center rounded-lg ${tile}`}>
          <Icon width={40} height={40} className="text-slate-100" aria-hidden />
        </div>
        <div className="flex min-w-0 flex-1 flex-col gap-1">
          <div className="flex flex-wrap items-center gap-3">
            {name ? <h3 className={`${ONE_LINE} text-2xl font-semibold`} title={name}>{name}</h3> : null}
            {category !== "roster" &&
              (roster ? (
                <>
                  <Chip text={findBySnowflake(roster, rosters)?.name ?? roster} icon="roster" color={colorForName(roster)} />
                  {/* A roster whose lists cannot be read marks its games: their entry offers no one. */}
                  {damagedRoster && <DamagedMark kind="roster" record={damagedRoster} />}
                </>
              ) : (
                <Chip text="All Players" icon="everyone" color={colorForName("Everyone")} />
              ))}
            <DamagedMark kind="game" record={item} />
          </div>
          {description ? <p className="text-slate-300">{description}</p> : null}
        </div>
      </div>
      <Separator.Root decorative className="h-px bg-slate-700" />
      <Stamps created={created_at} updated={updated_at} />
    </Card>
  );
}

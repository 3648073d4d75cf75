import type { Player } from "../../data/records";
import { DamagedMark } from "../widgets/DamagedMark";
import { Avatar } from "./Avatar";
import { Card } from "./Card";
import type { CardItem } from "./GameCard";
import { ONE_LINE } from "./stamp";

/** A player in the players list, under its letter heading when the initial changes. */
export function PlayerCard({ item }: { item: CardItem<Player> }) {
  const { id, name, data } = item;
  const snowflake = item.snowflake ?? "default";
  const { newLetter, bio } = (data ?? {}) as { newLetter?: string; bio?: unknown };
  return (
    <div className="flex flex-col gap-3">
      {newLetter && (
        <>
          <hr className="border-slate-600" />
          <h3 className="px-1 text-xl font-bold text-slate-200">{newLetter}</h3>
        </>
      )}
      <Card onOpen={() => item.handleClick(id)}>
        <div className="flex items-center gap-5">
          <Avatar seed={snowflake} size={80} />
          <div className="flex min-w-0 flex-col gap-1">
            <div className="flex min-w-0 items-center gap-3">
              <h4 className={`${ONE_LINE} text-3xl font-semibold`} title={name}>
                {name}
              </h4>
              <DamagedMark kind="player" record={item} />
            </div>
            {typeof bio === "string" && bio !== "" ? <p className="text-slate-300">{bio}</p> : null}
          </div>
        </div>
      </Card>
    </div>
  );
}

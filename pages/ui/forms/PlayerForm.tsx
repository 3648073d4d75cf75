import { useEffect, useState } from "react";
import { useScoreStore } from "../../data/scores";
import { EntityForm, type EntityFormProps } from "./EntityForm";
import { PLAYER_FAMILY } from "./families";

/** How many scores the player has, and what deleting does to them. */
function ScoresNotice({ player }: { player: string }) {
  const [count, setCount] = useState<number | null | "failed">(null);
  useEffect(() => {
    let live = true;
    useScoreStore
      .getState()
      .countPlayerScores(player)
      .then(
        (n) => live && setCount(n),
        () => live && setCount("failed"),
      );
    return () => {
      live = false;
    };
  }, [player]);
  const text =
    count === null
      ? "Counting this player's scores..."
      : count === "failed"
        ? "Could not count this player's scores. Any they have stay stored but leave every board."
        : count === 0
          ? "This player has no scores."
          : `This player has ${count} ${count === 1 ? "score" : "scores"}. ${count === 1 ? "It stays" : "They stay"} stored but ${count === 1 ? "leaves" : "leave"} every board.`;
  return (
    <p className="mb-3 max-w-md rounded-lg bg-amber-900/40 px-3 py-2 text-amber-100" data-testid="delete-player-scores">
      {text}
    </p>
  );
}

export function PlayerForm(props: Omit<EntityFormProps, "extra" | "deleteNotice">) {
  return (
    <EntityForm
      {...props}
      family={PLAYER_FAMILY}
      deleteNotice={(player) => (typeof player.snowflake === "string" ? <ScoresNotice player={player.snowflake} /> : null)}
    />
  );
}

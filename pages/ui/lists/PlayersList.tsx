import { useMemo } from "react";
import { usePlayerStore } from "../../data/players";
import { ListScreen } from "./ListScreen";
import { PlayerCard } from "./PlayerCard";
import { withLetterHeadings } from "./summary";

export function PlayersList() {
  const players = usePlayerStore((state) => state.players);
  const loading = usePlayerStore((state) => state.loading);
  const error = usePlayerStore((state) => state.error);
  const headed = useMemo(() => withLetterHeadings(players), [players]);
  return (
    <ListScreen
      title="Players"
      items={headed}
      loading={loading}
      error={error}
      card={PlayerCard}
      recordKey="player"
      detailView="player"
      buttonText="Create New Player"
      modal="newPlayer"
      load={() => void usePlayerStore.getState().fetchPlayers()}
    />
  );
}

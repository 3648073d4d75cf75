import { usePlayerStore } from "../../data/players";
import { ListScreen } from "./ListScreen";
import { PlayerCard } from "./PlayerCard";
import { withLetterHeadingAt } from "./summary";

export function PlayersList() {
  const players = usePlayerStore((state) => state.players);
  const loading = usePlayerStore((state) => state.loading);
  const error = usePlayerStore((state) => state.error);
  return (
    <ListScreen
      title="Players"
      items={players}
      loading={loading}
      error={error}
      card={PlayerCard}
      recordKey="player"
      detailView="player"
      buttonText="Create New Player"
      modal="newPlayer"
      searchLabel="Search players"
      cardHeight={114}
      // The headings follow the names shown, so a search heads its own results.
      decorate={withLetterHeadingAt}
      load={() => void usePlayerStore.getState().fetchPlayers()}
    />
  );
}

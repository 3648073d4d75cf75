import { useGameStore } from "../../data/games";
import { useRosterStore } from "../../data/rosters";
import { GameCard } from "./GameCard";
import { ListScreen } from "./ListScreen";

export function GamesList() {
  const games = useGameStore((state) => state.games);
  const total = useGameStore((state) => state.total);
  const loading = useGameStore((state) => state.loading);
  const error = useGameStore((state) => state.error);
  return (
    <ListScreen
      title="Game Tables & Displays"
      items={games}
      total={total}
      loading={loading}
      error={error}
      card={GameCard}
      recordKey="game"
      detailView="game"
      buttonText="Create New Game"
      modal="newGame"
      searchLabel="Search games"
      cardHeight={160}
      load={() => {
        void useGameStore.getState().fetchGames();
        void useRosterStore.getState().fetchRosters();
      }}
    />
  );
}

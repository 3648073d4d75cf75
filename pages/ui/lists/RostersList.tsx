import { usePlayerStore } from "../../data/players";
import { useRosterStore } from "../../data/rosters";
import { ListScreen } from "./ListScreen";
import { RosterCard } from "./RosterCard";

export function RostersList() {
  const rosters = useRosterStore((state) => state.rosters);
  const loading = useRosterStore((state) => state.loading);
  const error = useRosterStore((state) => state.error);
  return (
    <ListScreen
      title="Rosters"
      items={rosters}
      loading={loading}
      error={error}
      card={RosterCard}
      recordKey="roster"
      detailView="roster"
      buttonText="Create New Roster"
      modal="newRoster"
      searchLabel="Search rosters"
      cardHeight={150}
      load={() => {
        void useRosterStore.getState().fetchRosters();
        void usePlayerStore.getState().fetchPlayers();
      }}
    />
  );
}

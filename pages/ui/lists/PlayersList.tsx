import { useMemo } from "react";
import { foldText } from "../../data/fold";
import { usePlayerStore } from "../../data/players";
import type { Player } from "../../data/records";
import { ListScreen } from "./ListScreen";
import { PlayerCard } from "./PlayerCard";
import { withLetterHeadingAt } from "./summary";

/**
 * Players in the order their headings read: by name as search folds it ("Ève" beside "Eve", "ada"
 * beside "Ada"), the stored order breaking ties. The store keeps the database's byte order, which
 * puts accented and lower-case initials after "Z" and would head a letter twice.
 */
export function inHeadingOrder(players: readonly Player[]): Player[] {
  const keyed = players.map((player, index) => ({ player, index, key: foldText(player.name) }));
  keyed.sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : a.index - b.index));
  return keyed.map((k) => k.player);
}

export function PlayersList() {
  const stored = usePlayerStore((state) => state.players);
  const players = useMemo(() => inHeadingOrder(stored), [stored]);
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

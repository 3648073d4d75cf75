import { useState } from "react";
import { useExperienceStore } from "../../data/experience";
import { parseGameData, useGameStore } from "../../data/games";
import { RANK_RULES, rankRule } from "../../data/ranking";
import type { Game } from "../../data/schema";
import type { RankRule } from "../../data/scores";

/**
 * "Rank by": which of a player's scores counts on the game's boards. Saved the
 * moment it is chosen, into the game's data beside everything else it holds, so
 * boards, previews and display windows follow at once.
 */
export function RankByField({ game }: { game: Partial<Game> | null }) {
  const stored = useGameStore((s) => s.games.find((g) => g.id === game?.id));
  const current = rankRule(stored ?? game);
  const [message, setMessage] = useState("");

  const choose = async (rule: RankRule) => {
    if (!game || rule === current) return;
    const base = stored ?? game;
    const record = { ...base, data: { ...parseGameData(base.data), rank: rule } };
    const games = useGameStore.getState();
    await games.editGame(record);
    const failure = useGameStore.getState().error;
    if (failure) {
      setMessage(`Could not change the ranking: ${failure}`);
      return;
    }
    setMessage("");
    await useGameStore.getState().fetchGames();
    const saved = useGameStore.getState().games.find((g) => g.id === record.id);
    if (saved) useExperienceStore.getState().setExpSelected({ game: saved });
  };

  return (
    <fieldset className="mb-2 flex flex-col gap-1" data-testid="rank-by">
      <legend className="mb-1 text-sm text-slate-300">Rank by</legend>
      <div className="flex gap-4">
        {RANK_RULES.map(({ rule, label }) => (
          <label key={rule} className="flex cursor-pointer items-center gap-2">
            <input type="radio" name="rank" value={rule} checked={current === rule} disabled={!game} onChange={() => void choose(rule)} />
            {label}
          </label>
        ))}
      </div>
      {message && <p role="alert" className="text-sm text-red-400">{message}</p>}
    </fieldset>
  );
}

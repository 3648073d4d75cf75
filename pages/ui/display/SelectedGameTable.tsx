import { useExperienceStore } from "../../data/experience";
import { HighScoreTable } from "./HighScoreTable";

/** The selected game's board over the whole window (the "displayTable" dialog). */
export function SelectedGameTable() {
  const game = useExperienceStore((s) => ("game" in s.experience.selected ? s.experience.selected.game.snowflake : undefined));
  return <HighScoreTable key={game} game={game} isFullScreen fetchIntervalSeconds={60} />;
}

import { useState } from "react";
import { saveCsv } from "../../data/backups";
import { exportBoard, exportHistory, exportPlayers, type CsvFile } from "../../data/transfer";
import { button, failureText, GameSelect, Section } from "./parts";

export default function Exports({ report }: { report(text: string): void }) {
  const [game, setGame] = useState("");
  const save = async (make: () => Promise<CsvFile>) => {
    try {
      const path = await saveCsv(await make());
      if (path) report(`Saved ${path}`);
    } catch (failure) {
      report(failureText(failure));
    }
  };
  return (
    <Section title="Export to CSV">
      <div className="flex flex-wrap items-center gap-3">
        <GameSelect label="Game" value={game} onChange={setGame} />
        <button type="button" className={button} disabled={!game} onClick={() => void save(() => exportBoard(game))}>
          Board
        </button>
        <button type="button" className={button} disabled={!game} onClick={() => void save(() => exportHistory(game))}>
          Score history
        </button>
        <button type="button" className={button} onClick={() => void save(exportPlayers)}>
          Players list
        </button>
      </div>
    </Section>
  );
}

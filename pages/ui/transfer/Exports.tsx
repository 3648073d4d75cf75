import { useState } from "react";
import { saveCsv } from "../../data/backups";
import { exportBoard, exportHistory, exportPlayers, type CsvFile } from "../../data/transfer";
import { button, failureText, GameSelect, Section, type Report } from "./parts";

export default function Exports({ report }: { report: Report }) {
  const [game, setGame] = useState("");
  const [bom, setBom] = useState(true);
  const save = async (what: string, make: () => Promise<CsvFile>) => {
    try {
      const path = await saveCsv(await make());
      if (path) report(`Saved ${what} to ${path}`);
    } catch (failure) {
      report(`The ${what} was not saved: ${failureText(failure)}`, true);
    }
  };
  return (
    <Section title="Export to CSV">
      <div className="flex flex-wrap items-center gap-3">
        <GameSelect label="Game" value={game} onChange={setGame} />
        <button type="button" className={button} disabled={!game} onClick={() => void save("board", () => exportBoard(game, bom))}>
          Board
        </button>
        <button
          type="button"
          className={button}
          disabled={!game}
          onClick={() => void save("score history", () => exportHistory(game, bom))}
        >
          Score history
        </button>
        <button type="button" className={button} onClick={() => void save("players list", () => exportPlayers(bom))}>
          Players list
        </button>
      </div>
      <label className="flex items-center gap-2 text-sm text-slate-200">
        <input type="checkbox" checked={bom} onChange={(e) => setBom(e.currentTarget.checked)} />
        For a spreadsheet (starts with a byte-order mark, so accents are read right)
      </label>
    </Section>
  );
}

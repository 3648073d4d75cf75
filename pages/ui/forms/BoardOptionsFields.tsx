import { BOARD_OPTION_LABELS, boardOptions } from "../display/boardOptions";
import { SectionHeading } from "./EditorFrame";

/** The board's readability options, one switch each; off, a board looks as it always did. */
export function BoardOptionsFields({ display, set }: { display: unknown; set(path: string, value: unknown): void }) {
  const options = boardOptions(display);
  return (
    <fieldset>
      <SectionHeading>Reading across a room</SectionHeading>
      {BOARD_OPTION_LABELS.map(({ key, label }) => (
        <label key={key} className="flex cursor-pointer items-center gap-3 py-1.5 text-slate-200">
          <input
            type="checkbox"
            name={`data.displays[0].board.${key}`}
            checked={options[key]}
            onChange={(event) => set(`data.displays[0].board.${key}`, event.target.checked)}
            className="h-4 w-4 accent-sky-500"
          />
          {label}
        </label>
      ))}
    </fieldset>
  );
}

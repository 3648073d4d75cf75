import { Fragment } from "react";
import { HighScoreTable } from "../display/HighScoreTable";
import { ColorPickerButton } from "./ColorPickerButton";
import { boardContrasts, contrastWarning, formatRatio, MIN_CONTRAST } from "./contrast";
import { EditorFrame, SectionHeading } from "./EditorFrame";
import { issuesFor, type EditorState } from "./gameEditors";
import { TextField } from "./TextField";
import { useGameEditor } from "./useGameEditor";
import type { GameColors } from "../../data/schema";

interface ColorField {
  key: keyof GameColors;
  label: string;
  /** What the board draws while the colour is unset: the form starts with it as a real value. */
  drawn?: string;
  /** Said in the empty input while the colour is unset. */
  unsetText: string;
  /** Fill of the swatch while unset ("none": no fill). */
  swatch: string;
  /** Where the picker starts while unset ("": the picker's own start). */
  pickerStart: string;
}

const SECTIONS: [string, ColorField[]][] = [
  ["Basic Colors", [
    { key: "background", label: "Background Color", drawn: "#000000", unsetText: "", swatch: "#000000", pickerStart: "#000000" },
    { key: "text", label: "Text Color", drawn: "#ffffff", unsetText: "", swatch: "#ffffff", pickerStart: "#ffffff" },
    { key: "primary", label: "Primary Color", unsetText: "Not set: the text colour", swatch: "transparent", pickerStart: "" },
    { key: "secondary", label: "Secondary Color", unsetText: "Not set: the text colour", swatch: "none", pickerStart: "transparent" },
    { key: "tertiary", label: "Tertiary Color", unsetText: "Not set: the text colour", swatch: "transparent", pickerStart: "" },
  ]],
  ["Table Colors", [
    { key: "tableHeader", label: "Table Header Color", unsetText: "Not set: none", swatch: "none", pickerStart: "transparent" },
    { key: "tableRow", label: "Row Color", unsetText: "Not set: none", swatch: "transparent", pickerStart: "" },
    { key: "tableAlt", label: "Alternate Row Color", unsetText: "Not set: none", swatch: "transparent", pickerStart: "" },
  ]],
];

const NOT_A_COLOUR = "Not a colour: type it as #rrggbb or #rrggbbaa, or pick one. The preview leaves it out.";

// Transparent parts of a swatch show this checker pattern.
const CHECKER = "repeating-conic-gradient(#475569 0 25%, #1e293b 0 50%) 0 0 / 12px 12px";

function Swatch({ color }: { color: string }) {
  return (
    <span className="h-11 w-11 shrink-0 overflow-hidden rounded-md border border-slate-600" style={{ background: CHECKER }} aria-hidden>
      <span className="block h-full w-full" style={{ background: color === "none" ? undefined : color }} />
    </span>
  );
}

// A colour the board draws while it is unset is shown, and saved, as the value it is.
function withDrawnColors(state: EditorState): EditorState {
  const colors: GameColors = state.data.colors && typeof state.data.colors === "object" ? { ...state.data.colors } : {};
  for (const [, fields] of SECTIONS)
    for (const field of fields) if (field.drawn && (colors[field.key] === undefined || colors[field.key] === null || colors[field.key] === "")) colors[field.key] = field.drawn;
  return { ...state, data: { ...state.data, colors } };
}

/** The eight colours of a game's board, with the board as they stand beside them; nothing is saved until "Edit". */
export function GameLayoutEditor({ onSuccess }: { onSuccess?: () => void }) {
  const { form, set, issues, edit, dirty, saved, draft, discard } = useGameEditor("layout", withDrawnColors, onSuccess);

  const colors: GameColors = form.data.colors && typeof form.data.colors === "object" ? form.data.colors : {};
  // What the preview draws: the colours a save would keep.
  const drawn: GameColors = draft.data?.colors ?? {};
  const unplaced = issues.filter((issue) => !issue.path.startsWith("data")).map((issue) => issue.message);
  const contrasts = boardContrasts(drawn);
  // A stored value that is no colour: the field is empty and the board draws it as unset.
  const damagedNote = (name: string) => {
    const damage = form.damaged?.find((d) => d.path === name);
    return damage ? `The stored value ${JSON.stringify(damage.raw)} is not a colour; it is drawn as unset.` : undefined;
  };

  return (
    <EditorFrame
      heading={`${form.name ?? ""} Layout & Styles`}
      onEdit={edit}
      notes={unplaced}
      dirty={dirty}
      saved={saved}
      onDiscard={discard}
      warning={contrastWarning(drawn)}
      preview={<HighScoreTable key={form.snowflake} game={form.snowflake} draft={draft} preview />}
    >
      {SECTIONS.map(([section, fields]) => (
        <Fragment key={section}>
          <SectionHeading>{section}</SectionHeading>
          {fields.map((field) => {
            const name = `data.colors.${field.key}`;
            const value = colors[field.key];
            const unset = value === undefined || value === null;
            const drawable = drawn[field.key] !== undefined;
            const typedWrong = !unset && value !== "" && !drawable;
            return (
              <TextField
                key={name}
                label={field.label}
                name={name}
                value={unset ? "" : value}
                placeholder={field.unsetText || "#rrggbb or #rrggbbaa"}
                errMsg={issuesFor(name, issues) ?? (typedWrong ? NOT_A_COLOUR : damagedNote(name))}
                preview={<Swatch color={unset || !drawable || value === "" ? field.swatch : value} />}
                actionButton={<ColorPickerButton color={unset ? field.pickerStart : value} setColor={(picked) => set(name, picked)} />}
                changeHandler={(event) => set(event.target.name, event.target.value)}
              />
            );
          })}
        </Fragment>
      ))}
      <SectionHeading>Contrast</SectionHeading>
      <ul className="flex flex-col gap-1 pb-2 text-sm" data-testid="contrast">
        {contrasts.map(({ label, ratio }) => {
          const poor = ratio !== undefined && ratio < MIN_CONTRAST;
          return (
            <li key={label} className="flex items-center justify-between gap-3" data-poor={poor || undefined}>
              <span className="text-slate-300">{label}</span>
              <span className={poor ? "font-semibold text-amber-300" : "text-slate-200"}>
                {ratio === undefined ? "not measured" : formatRatio(ratio)}
                {poor && " — below 3:1"}
              </span>
            </li>
          );
        })}
      </ul>
    </EditorFrame>
  );
}

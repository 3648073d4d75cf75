import { Fragment, useState } from "react";
import { selectedRecord } from "../../data/experience";
import { ColorPickerButton } from "./ColorPickerButton";
import { EditorFrame, SectionHeading } from "./EditorFrame";
import { editorState, issuesFor, saveEditor, type EditorState } from "./gameEditors";
import { setPath } from "./setPath";
import { TextField } from "./TextField";
import type { GameColors } from "../../data/schema";

interface ColorField {
  key: keyof GameColors;
  label: string;
  /** Shown in the input while the colour is unset. */
  unsetText: string;
  /** Fill of the swatch while unset ("none": no fill). */
  swatch: string;
  /** Where the picker starts while unset ("": the picker's own start). */
  pickerStart: string;
}

const SECTIONS: [string, ColorField[]][] = [
  ["Basic Colors", [
    { key: "background", label: "Background Color", unsetText: "#000000", swatch: "#000000", pickerStart: "#000000" },
    { key: "text", label: "Text Color", unsetText: "#ffffff", swatch: "#ffffff", pickerStart: "#ffffff" },
    { key: "primary", label: "Primary Color", unsetText: "", swatch: "transparent", pickerStart: "" },
    { key: "secondary", label: "Secondary Color", unsetText: "#000000", swatch: "none", pickerStart: "transparent" },
    { key: "tertiary", label: "Tertiary Color", unsetText: "", swatch: "transparent", pickerStart: "" },
  ]],
  ["Table Colors", [
    { key: "tableHeader", label: "Table Header Color", unsetText: "", swatch: "none", pickerStart: "transparent" },
    { key: "tableRow", label: "Row Color", unsetText: "", swatch: "transparent", pickerStart: "" },
    { key: "tableAlt", label: "Alternate Row Color", unsetText: "", swatch: "transparent", pickerStart: "" },
  ]],
];

// Transparent parts of a swatch show this checker pattern.
const CHECKER = "repeating-conic-gradient(#475569 0 25%, #1e293b 0 50%) 0 0 / 12px 12px";

function Swatch({ color }: { color: string }) {
  return (
    <span className="h-11 w-11 shrink-0 overflow-hidden rounded-md border border-slate-600" style={{ background: CHECKER }} aria-hidden>
      <span className="block h-full w-full" style={{ background: color === "none" ? undefined : color }} />
    </span>
  );
}

/** The eight colours of a game's board; nothing is saved until "Edit". */
export function GameLayoutEditor({ onSuccess }: { onSuccess?: () => void }) {
  const [form, setForm] = useState<EditorState>(() => editorState(selectedRecord("games")));
  const [issues, setIssues] = useState<{ path: string; message: string }[]>([]);
  const set = (path: string, value: string) => setForm((state) => setPath(state, path, value));

  const edit = async () => {
    const outcome = await saveEditor("layout", form, onSuccess);
    setIssues(outcome.ok ? [] : outcome.issues);
  };

  const colors: GameColors = form.data.colors && typeof form.data.colors === "object" ? form.data.colors : {};
  const unplaced = issues.filter((issue) => !issue.path.startsWith("data")).map((issue) => issue.message);

  return (
    <EditorFrame heading={`${form.name ?? ""} Layout & Styles`} onEdit={edit} notes={unplaced}>
      {SECTIONS.map(([section, fields]) => (
        <Fragment key={section}>
          <SectionHeading>{section}</SectionHeading>
          {fields.map((field) => {
            const name = `data.colors.${field.key}`;
            const value = colors[field.key];
            const unset = value === undefined || value === null;
            return (
              <TextField
                key={name}
                label={field.label}
                name={name}
                value={unset ? field.unsetText : value}
                errMsg={issuesFor(name, issues)}
                preview={<Swatch color={unset ? field.swatch : value} />}
                actionButton={<ColorPickerButton color={unset ? field.pickerStart : value} setColor={(picked) => set(name, picked)} />}
                changeHandler={(event) => set(event.target.name, event.target.value)}
              />
            );
          })}
        </Fragment>
      ))}
    </EditorFrame>
  );
}

import { useState } from "react";
import { selectedRecord } from "../../data/experience";
import { EditorFrame, SectionHeading } from "./EditorFrame";
import { RankByField } from "./RankByField";
import { editorState, issuesFor, saveEditor, type EditorState } from "./gameEditors";
import { setPath } from "./setPath";
import { TextField } from "./TextField";

const TITLE = "data.displays[0].title";
const ROWS = "data.displays[0].rows";

/** Title and row count of a game's board; the row count is kept as the typed text. */
export function GameDisplayConfigEditor({ onSuccess }: { onSuccess?: () => void }) {
  const [form, setForm] = useState<EditorState>(() => editorState(selectedRecord("games")));
  const [issues, setIssues] = useState<{ path: string; message: string }[]>([]);

  const edit = async () => {
    const outcome = await saveEditor("display", form, onSuccess);
    setIssues(outcome.ok ? [] : outcome.issues);
  };

  const first = Array.isArray(form.data.displays) ? form.data.displays[0] : undefined;
  const text = (value: unknown) => (value === undefined || value === null ? "" : String(value));
  const unplaced = issues.filter((issue) => !issue.path.startsWith("data")).map((issue) => issue.message);
  const change = (event: React.ChangeEvent<HTMLInputElement>) => {
    const { name, value } = event.target;
    setForm((state) => setPath(state, name, value));
  };

  return (
    <EditorFrame heading={`${form.name ?? ""} Table Display Configuration`} onEdit={edit} notes={unplaced}>
      <SectionHeading>Ranking</SectionHeading>
      <RankByField game={selectedRecord("games")} />
      <SectionHeading>Table Display Configuration</SectionHeading>
      <TextField label="Title" name={TITLE} value={text(first?.title)} errMsg={issuesFor(TITLE, issues)} changeHandler={change} />
      <TextField label="Number of Rows" name={ROWS} value={text(first?.rows)} errMsg={issuesFor(ROWS, issues)} changeHandler={change} />
    </EditorFrame>
  );
}

import { HighScoreTable } from "../display/HighScoreTable";
import { BoardOptionsFields } from "./BoardOptionsFields";
import { EditorFrame, SectionHeading } from "./EditorFrame";
import { selectedRecord } from "../../data/experience";
import { RankByField } from "./RankByField";
import { issuesFor } from "./gameEditors";
import { TextField } from "./TextField";
import { useGameEditor } from "./useGameEditor";

const TITLE = "data.displays[0].title";
const ROWS = "data.displays[0].rows";

/** Title, row count and readability options of a game's board; the row count is kept as the typed text. */
export function GameDisplayConfigEditor({ onSuccess }: { onSuccess?: () => void }) {
  const { form, set, issues, edit, dirty, saved, draft, discard } = useGameEditor("display", undefined, onSuccess);

  const first = Array.isArray(form.data.displays) ? form.data.displays[0] : undefined;
  const text = (value: unknown) => (value === undefined || value === null ? "" : String(value));
  const unplaced = issues.filter((issue) => !issue.path.startsWith("data")).map((issue) => issue.message);
  const change = (event: React.ChangeEvent<HTMLInputElement>) => set(event.target.name, event.target.value);

  return (
    <EditorFrame
      heading={`${form.name ?? ""} Table Display Configuration`}
      onEdit={edit}
      notes={unplaced}
      dirty={dirty}
      saved={saved}
      onDiscard={discard}
      preview={<HighScoreTable key={form.snowflake} game={form.snowflake} draft={draft} preview />}
    >
      <SectionHeading>Ranking</SectionHeading>
      <RankByField game={selectedRecord("games")} />
      <SectionHeading>Table Display Configuration</SectionHeading>
      <TextField label="Title" name={TITLE} value={text(first?.title)} errMsg={issuesFor(TITLE, issues)} changeHandler={change} />
      <TextField
        label="Number of Rows"
        name={ROWS}
        value={text(first?.rows)}
        placeholder="1 to 100"
        errMsg={issuesFor(ROWS, issues)}
        changeHandler={change}
      />
      <BoardOptionsFields display={first} set={set} />
    </EditorFrame>
  );
}

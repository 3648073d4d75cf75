import { useCallback, useMemo, useState } from "react";
import { selectedRecord } from "../../data/experience";
import type { Game } from "../../data/schema";
import { editorState, saveEditor, type EditorKind, type EditorState } from "./gameEditors";
import { setPath } from "./setPath";

/**
 * What both game editors hold: the form (from the selected game, passed through `prepare`), its
 * issues, whether it differs from what was last stored or saved, whether the last save went
 * through, and the game as the form stands, for the live preview.
 */
export function useGameEditor(kind: EditorKind, prepare: (state: EditorState) => EditorState = (state) => state, onSuccess?: () => void) {
  const [start, setStart] = useState<EditorState>(() => prepare(editorState(selectedRecord("games"))));
  const [form, setForm] = useState<EditorState>(start);
  const [issues, setIssues] = useState<{ path: string; message: string }[]>([]);
  const [saved, setSaved] = useState(false);

  const set = (path: string, value: unknown) => {
    setSaved(false);
    setForm((state) => setPath(state, path, value));
  };
  const edit = async () => {
    const outcome = await saveEditor(kind, form, onSuccess);
    setIssues(outcome.ok ? [] : outcome.issues);
    if (outcome.ok) {
      setStart(form);
      setSaved(true);
    }
  };
  const dirty = useMemo(() => JSON.stringify(form) !== JSON.stringify(start), [form, start]);
  const draft = useMemo(() => ({ ...form, data: form.data }) as Game, [form]);
  const discard = useCallback(() => {
    setForm(start);
    setIssues([]);
  }, [start]);
  return { form, set, issues, edit, dirty, saved, draft, discard };
}

import { useCallback, useMemo, useState } from "react";
import { selectedRecord } from "../../data/experience";
import { useGameStore } from "../../data/games";
import { rankRule } from "../../data/ranking";
import type { Game } from "../../data/schema";
import { editorState, savableColors, saveEditor, type EditorKind, type EditorState } from "./gameEditors";
import { setPath } from "./setPath";

/**
 * What both game editors hold: the form (from the selected game, passed through `prepare`), its
 * issues, whether it differs from what was last stored or saved, whether the last save went
 * through, and the game as a save would leave it, for the live preview.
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
  // "Rank by" is saved the moment it is chosen, past the form: the preview ranks as stored.
  const storedRule = useGameStore((s) => {
    const game = s.games.find((g) => g.id === form.id);
    return game ? rankRule(game) : undefined;
  });
  const draft = useMemo(() => {
    const data = { ...form.data, colors: savableColors(form.data, start.data) };
    if (storedRule) data.rank = storedRule;
    return { ...form, data } as Game;
  }, [form, start, storedRule]);
  const discard = useCallback(() => {
    setForm(start);
    setIssues([]);
  }, [start]);
  return { form, set, issues, edit, dirty, saved, draft, discard };
}

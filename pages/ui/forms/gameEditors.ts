import { parseGameData, useGameStore } from "../../data/games";
import { useExperienceStore } from "../../data/experience";
import type { Game, GameColors, GameData } from "../../data/schema";
import { checkForm, gameColorsSchema, gameDisplaySchema, PICKER_COLOR, type FieldIssue } from "../../data/validation";

/** The game being edited, with its `data` as a document. */
export type EditorState = Partial<Omit<Game, "data">> & { data: GameData };

export type EditorKind = "layout" | "display";

export type SaveOutcome =
  | { ok: true }
  | {
      ok: false;
      /** By the first path element of each issue, or {name} for other failures. */
      errors: Record<string, string>;
      /** Validation texts by the full path of the field they name ("data.displays[0].rows"). */
      issues: { path: string; message: string }[];
    };

const isObject = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === "object" && !Array.isArray(value);

/** The editors' starting state: a copy of the game with its data parsed; only an empty document without a game. */
export function editorState(game: Partial<Game> | null | undefined): EditorState {
  if (!game) return { data: {} };
  const copy = structuredClone(game) as Partial<Game>;
  return { ...copy, data: structuredClone(parseGameData(game.data)) } as EditorState;
}

/** The game's data with the form's colours laid over its own, member by member. */
export function mergeColors(data: GameData, form: GameData): GameData {
  const old = isObject(data.colors) ? data.colors : {};
  const picked = isObject(form.colors) ? form.colors : {};
  return { ...data, colors: { ...old, ...picked } };
}

/**
 * The form's colours as a live preview may draw them: each as typed when a save would take it
 * (a picker colour, or empty for unset) or when it is still the stored one; any other text is
 * left out, so the preview shows what the board would, never a half-typed or foreign value.
 */
export function savableColors(form: GameData, stored: GameData): GameColors {
  const typed = isObject(form.colors) ? (form.colors as Record<string, unknown>) : {};
  const kept = isObject(stored.colors) ? (stored.colors as Record<string, unknown>) : {};
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(typed)) {
    if (value === "" || value === kept[key] || (typeof value === "string" && PICKER_COLOR.test(value))) out[key] = value;
  }
  return out as GameColors;
}

/** The game's data with its displays replaced by the form's. */
export function mergeDisplays(data: GameData, form: GameData): GameData {
  return { ...data, displays: Array.isArray(form.displays) ? form.displays : [] };
}

/** A field name for an issue path: ["data", "displays", 0, "rows"] → "data.displays[0].rows". */
export function pathName(path: (string | number)[]): string {
  return path.reduce<string>((name, part) => (typeof part === "number" ? `${name}[${part}]` : name ? `${name}.${part}` : part), "");
}

/** The texts to show under a field: issues naming it or a member on the way to it. */
export function issuesFor(field: string, issues: { path: string; message: string }[]): string | undefined {
  const hit = issues.find(({ path }) => path === field || field.startsWith(`${path}.`) || field.startsWith(`${path}[`));
  return hit?.message;
}

class ValidationFailure extends Error {
  constructor(readonly issues: FieldIssue[]) {
    super("Validation failed");
  }
}

/**
 * Saves an editor's form: checks it, lays its colours (layout) or displays
 * (display configuration) over the game's stored data, keeping every other
 * member, and runs editGame. On success the selection holds the saved record
 * and the game list is reloaded, so the next editor starts from what was saved.
 */
export async function saveEditor(kind: EditorKind, form: EditorState, onSuccess?: () => void): Promise<SaveOutcome> {
  try {
    console.log("Starting editGameData with form data:", form);
    console.log("Validating form data...");
    const checked = checkForm(kind === "layout" ? gameColorsSchema : gameDisplaySchema, form);
    if (!checked.success) throw new ValidationFailure(checked.issues);
    console.log("Form validation successful");

    const stored = useGameStore.getState().games.find((g) => g.id === form.id);
    const base = stored ? parseGameData(stored.data) : form.data;
    const data = kind === "layout" ? mergeColors(base, form.data) : mergeDisplays(base, form.data);
    const record = { id: form.id, snowflake: form.snowflake, name: form.name, description: form.description, data, roster: form.roster };
    await useGameStore.getState().editGame(record as Partial<Game>);
    const failure = useGameStore.getState().error;
    if (failure) throw new Error(failure || "Failed to edit game");

    if (kind === "display") console.log("Update successful, closing form...");
    const experience = useExperienceStore.getState();
    experience.setExpView("game");
    experience.setExpModal("none");
    experience.setExpSelected({ game: record as Game });
    onSuccess?.();
    void useGameStore.getState().fetchGames();
    return { ok: true };
  } catch (failure) {
    const message = failure instanceof Error ? failure.message : undefined;
    console.error("Error in editGameData:", failure, message ?? "Unknown error", failure instanceof Error ? failure.stack : undefined, form);
    if (failure instanceof ValidationFailure) {
      const errors: Record<string, string> = {};
      for (const issue of failure.issues) errors[String(issue.path[0])] = issue.message;
      console.error("Validation errors:", errors);
      return { ok: false, errors, issues: failure.issues.map((i) => ({ path: pathName(i.path), message: i.message })) };
    }
    const text = message || "Failed to process game";
    console.error("Setting error:", text);
    return { ok: false, errors: { name: text }, issues: [] };
  }
}

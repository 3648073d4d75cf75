import { lazy, Suspense, type Ref } from "react";
import type { Barred, PickResult, Pickable } from "./playerMatch";

export interface PickerValue {
  /** The text in the field. */
  text: string;
  /** Snowflake of the player chosen by a click or by Enter, null when none. */
  chosen: string | null;
}

export interface PlayerPickerProps<T extends Pickable> {
  /** The players offered, in the order they are listed. */
  players: T[];
  /** Players found by name only to say why they cannot be chosen here. */
  barred?: Barred<T>[];
  value: PickerValue;
  onValueChange(value: PickerValue): void;
  /** A player was clicked in the list. */
  onChoose(player: T): void;
  /** Enter was pressed: the one player the text names, or why there is none. */
  onEnter(result: PickResult<T>): void;
  placeholder?: string;
  label?: string;
  name?: string;
  inputRef?: Ref<HTMLInputElement>;
  /** Id of the text that says what is wrong with the pick. */
  describedBy?: string;
  /** A field as tall as a line of a list (the score list's filter and rows) rather than a form's. */
  compact?: boolean;
}

/** The field's look, shared by the picker and the plain field that stands in while its code loads. */
export const pickerFieldClass = (compact?: boolean) =>
  // A long name ends in an ellipsis while the field is not being typed in.
  "text-ellipsis " +
  (compact
    ? "w-full rounded border border-slate-600 bg-slate-950 px-2 py-1 text-white placeholder:text-slate-400 focus:border-sky-400 focus:outline-none"
    : "min-h-11 w-full rounded-full border border-slate-600 bg-slate-900 px-4 py-2 text-white placeholder:text-slate-400 focus:border-sky-400 focus:outline-none");

// The combobox library is fetched when a screen with a picker first opens, not with the games list.
const PickerList = lazy(() => import("./PickerList"));

/**
 * The one way to pick a player by typing: score entry, score correction, the score
 * list's filter and roster membership use it.
 * Until its code has arrived a plain field holds what is typed, so no key is lost.
 */
export function PlayerPicker<T extends Pickable>(props: PlayerPickerProps<T>) {
  const fallback = (
    <input
      type="text"
      name={props.name}
      aria-label={props.label ?? "Player"}
      aria-describedby={props.describedBy}
      placeholder={props.placeholder ?? "Player"}
      value={props.value.text}
      ref={props.inputRef}
      onChange={(event) => props.onValueChange({ text: event.currentTarget.value, chosen: null })}
      className={pickerFieldClass(props.compact)}
    />
  );
  return <Suspense fallback={fallback}>{<PickerList {...(props as PlayerPickerProps<Pickable>)} />}</Suspense>;
}

import { useCombobox } from "downshift";
import { useCallback, useEffect, useId, useLayoutEffect, useMemo, useRef, useState, type ChangeEvent, type CSSProperties, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { matchBarred, matchIndex, matchPlayers, resolvePick, type Pickable } from "./playerMatch";
import { pickerFieldClass, type PlayerPickerProps } from "./PlayerPicker";

/** Height of one option in pixels; the list draws only the rows in view. */
export const ROW = 36;
const SHOWN_ROWS = 8;
const OVERSCAN = 4;

const MOVES = new Set(["ArrowDown", "ArrowUp", "Home", "End", "PageDown", "PageUp"]);
// Barred players named under an empty list, at most.
const NOTES = 3;

/**
 * Where the list goes on screen: under the field, or above it when there is more room there.
 * It is drawn at the top of the page, so no scrolling box around the field (a row of the score
 * list, the game's tab) cuts it off.
 */
function placeUnder(field: HTMLElement, height: number): CSSProperties {
  const box = field.getBoundingClientRect();
  const below = window.innerHeight - box.bottom - 8;
  const above = box.top - 8;
  const up = below < height && above > below;
  return {
    position: "fixed",
    left: box.left,
    width: box.width,
    ...(up ? { bottom: window.innerHeight - box.top + 4, maxHeight: Math.min(height, above) } : { top: box.bottom + 4, maxHeight: Math.min(height, Math.max(below, ROW)) }),
  };
}

/**
 * The combobox itself: a text field whose matches are listed under it. Focus
 * never leaves the field; the highlighted option is named by aria-activedescendant.
 */
export default function PickerList<T extends Pickable>({
  players,
  barred,
  value,
  onValueChange,
  onChoose,
  onEnter,
  placeholder = "Player",
  label = "Player",
  inputRef,
  name,
  describedBy,
  compact,
}: PlayerPickerProps<T>) {
  const index = useMemo(() => matchIndex(players, barred), [players, barred]);
  const matches = useMemo(() => matchPlayers(index, value.text), [index, value.text]);
  // Said under the matches: found, but not to be had here (banned, say).
  const notes = useMemo(() => matchBarred(index, value.text).slice(0, NOTES), [index, value.text]);
  const chosen = useMemo(() => (value.chosen ? players.find((p) => p.snowflake === value.chosen) ?? null : null), [players, value.chosen]);
  const latest = useRef({ value, chosen });
  latest.current = { value, chosen };

  // Whether the highlight was put there with the keys: only then does Enter take it
  // (a pointer resting where the list opens must not pick anyone).
  const keyed = useRef(false);

  const { isOpen, highlightedIndex, getInputProps, getMenuProps, getItemProps, getLabelProps, closeMenu } = useCombobox<T>({
    id: `picker${useId().replace(/[^a-zA-Z0-9]/g, "")}`,
    items: matches,
    inputValue: value.text,
    selectedItem: null,
    itemToString: (item) => item?.name ?? "",
    itemToKey: (item) => item?.snowflake,
    // A choice happens only on a click or on Enter (which the picker's owner decides):
    // leaving the field with Tab chooses nothing.
    stateReducer: (state, { type, changes }) => {
      if (type === useCombobox.stateChangeTypes.ItemMouseMove) keyed.current = false;
      if (type === useCombobox.stateChangeTypes.InputBlur) return { ...changes, selectedItem: state.selectedItem, inputValue: state.inputValue };
      return changes;
    },
    scrollIntoView: () => {},
  });

  const menu = useRef<HTMLUListElement | null>(null);
  const [top, setTop] = useState(0);
  // Keep the highlighted option in view: only drawn rows exist, so scroll by row height.
  useEffect(() => {
    const list = menu.current;
    if (!list || highlightedIndex < 0) return;
    const at = highlightedIndex * ROW;
    if (at < list.scrollTop) list.scrollTop = at;
    else if (at + ROW > list.scrollTop + list.clientHeight) list.scrollTop = at + ROW - list.clientHeight;
  }, [highlightedIndex]);
  useEffect(() => {
    if (menu.current) menu.current.scrollTop = 0;
    setTop(0);
  }, [matches]);

  // The text is taken from the field at once: the library reports changes only
  // after drawing, when the next key may already have been typed.
  const onChange = (event: ChangeEvent<HTMLInputElement>) => {
    const text = event.currentTarget.value;
    keyed.current = false;
    // The chosen player stays chosen only while the text still names them.
    const { chosen: before } = latest.current;
    const keep = before && resolvePick(index, text, before.snowflake, null).player === before;
    onValueChange({ text, chosen: keep ? before.snowflake : null });
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (MOVES.has(event.key)) keyed.current = true;
    if (event.key !== "Enter" || event.nativeEvent.isComposing) return;
    // Enter never opens or picks in the list on its own: the owner is told what the text names.
    (event as unknown as { preventDownshiftDefault: boolean }).preventDownshiftDefault = true;
    (event.nativeEvent as unknown as { preventDownshiftDefault: boolean }).preventDownshiftDefault = true;
    event.preventDefault();
    const highlighted = keyed.current && isOpen && highlightedIndex >= 0 ? (matches[highlightedIndex] ?? null) : null;
    const result = resolvePick(index, value.text, value.chosen, highlighted);
    closeMenu();
    onEnter(result);
  };

  const open = isOpen && matches.length > 0;
  const shown = open || (isOpen && notes.length > 0);
  const field = useRef<HTMLInputElement | null>(null);
  const enteredByPointer = useRef(false);
  const fieldRef = useCallback(
    (element: HTMLInputElement | null) => {
      field.current = element;
      if (typeof inputRef === "function") inputRef(element);
      else if (inputRef) (inputRef as { current: HTMLInputElement | null }).current = element;
    },
    [inputRef],
  );
  const [place, setPlace] = useState<CSSProperties>({ position: "fixed" });
  const height = Math.min(SHOWN_ROWS, matches.length + notes.length) * ROW + 2;
  useLayoutEffect(() => {
    if (!shown || !field.current) return;
    const measure = () => field.current && setPlace(placeUnder(field.current, height));
    measure();
    // The field moves with any scrolling box around it; the list follows.
    window.addEventListener("scroll", measure, true);
    window.addEventListener("resize", measure);
    return () => {
      window.removeEventListener("scroll", measure, true);
      window.removeEventListener("resize", measure);
    };
  }, [shown, height]);
  const first = Math.max(0, Math.floor(top / ROW) - OVERSCAN);
  const last = Math.min(matches.length, Math.ceil(top / ROW) + SHOWN_ROWS + OVERSCAN);
  // The notes follow the last match, so they are drawn once it is.
  const noted = last === matches.length ? notes : [];
  const below = (open ? matches.length - last : 0) + notes.length - noted.length;
  const inputProps = getInputProps({
    onKeyDown,
    onChange,
    ref: fieldRef,
    name,
    placeholder,
    "aria-describedby": describedBy,
  });

  return (
    <div className="relative w-full">
      <label {...getLabelProps()} className="sr-only">
        {label}
      </label>
      <input
        {...inputProps}
        type="text"
        autoComplete="off"
        spellCheck={false}
        title={value.text || undefined}
        // The whole text selected on entering, by a click too (whose button release would put
        // the caret at the pointer): typing then replaces the name rather than adding to it.
        onFocus={(event) => {
          event.currentTarget.select();
          enteredByPointer.current = true;
        }}
        onMouseUp={(event) => {
          if (enteredByPointer.current) event.preventDefault();
          enteredByPointer.current = false;
        }}
        onKeyUp={() => (enteredByPointer.current = false)}
        className={pickerFieldClass(compact)}
      />
      {createPortal(
        <ul
          {...getMenuProps({ ref: menu, onScroll: (event) => setTop((event.currentTarget as HTMLElement).scrollTop) })}
          hidden={!shown}
          style={place}
          className="z-50 overflow-y-auto rounded-xl border border-slate-600 bg-slate-800 text-white shadow-xl"
          data-testid="picker-list"
        >
          {/* The rows out of view stand as spacers, not as the list's padding: a border box's
              padding is not held in by its maximum height, so a thousand matches made the list
              a thousand rows tall. */}
          {open && first > 0 && <li role="presentation" aria-hidden="true" style={{ height: first * ROW }} />}
          {open &&
            matches.slice(first, last).map((player, offset) => {
              const at = first + offset;
              return (
                <li
                  key={player.snowflake}
                  // Told at the click itself, not when the library reports it after drawing:
                  // a click on "Add Score" may come first.
                  {...getItemProps({ item: player, index: at, onClick: () => onChoose(player) })}
                  aria-setsize={matches.length}
                  aria-posinset={at + 1}
                  style={{ height: ROW }}
                  className={`flex cursor-pointer items-center truncate px-4 select-none ${at === highlightedIndex ? "bg-slate-600" : ""}`}
                >
                  {player.name}
                </li>
              );
            })}
          {shown &&
            noted.map(({ player, reason }) => (
              <li key={player.snowflake} role="presentation" style={{ height: ROW }} className="flex items-center truncate px-4 text-slate-400 select-none" title={`${player.name} is ${reason}`}>
                {player.name} — {reason}
              </li>
            ))}
          {shown && below > 0 && <li role="presentation" aria-hidden="true" style={{ height: below * ROW }} />}
        </ul>,
        document.body,
      )}
    </div>
  );
}

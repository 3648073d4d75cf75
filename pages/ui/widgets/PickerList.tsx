import { useCombobox } from "downshift";
import { useEffect, useId, useMemo, useRef, useState, type ChangeEvent, type KeyboardEvent, type Ref } from "react";
import { matchIndex, matchPlayers, resolvePick, type Pickable } from "./playerMatch";
import type { PlayerPickerProps } from "./PlayerPicker";

/** Height of one option in pixels; the list draws only the rows in view. */
export const ROW = 36;
const SHOWN_ROWS = 8;
const OVERSCAN = 4;

const MOVES = new Set(["ArrowDown", "ArrowUp", "Home", "End", "PageDown", "PageUp"]);

/**
 * The combobox itself: a text field whose matches are listed under it. Focus
 * never leaves the field; the highlighted option is named by aria-activedescendant.
 */
export default function PickerList<T extends Pickable>({
  players,
  value,
  onValueChange,
  onChoose,
  onEnter,
  placeholder = "Player",
  label = "Player",
  inputRef,
  name,
  describedBy,
}: PlayerPickerProps<T>) {
  const index = useMemo(() => matchIndex(players), [players]);
  const matches = useMemo(() => matchPlayers(index, value.text), [index, value.text]);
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
  const first = Math.max(0, Math.floor(top / ROW) - OVERSCAN);
  const last = Math.min(matches.length, Math.ceil(top / ROW) + SHOWN_ROWS + OVERSCAN);
  const inputProps = getInputProps({ onKeyDown, onChange, ref: inputRef as Ref<HTMLInputElement>, name, placeholder, "aria-describedby": describedBy });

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
        onFocus={(event) => event.currentTarget.select()}
        className="min-h-11 w-full rounded-full border border-slate-600 bg-slate-900 px-4 py-2 text-white placeholder:text-slate-400 focus:border-sky-400 focus:outline-none"
      />
      <ul
        {...getMenuProps({ ref: menu, onScroll: (event) => setTop((event.currentTarget as HTMLElement).scrollTop) })}
        hidden={!open}
        style={{ maxHeight: SHOWN_ROWS * ROW, paddingTop: first * ROW, paddingBottom: (matches.length - last) * ROW }}
        className="absolute z-50 mt-1 w-full overflow-y-auto rounded-xl border border-slate-600 bg-slate-800 text-white shadow-xl"
        data-testid="picker-list"
      >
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
      </ul>
    </div>
  );
}

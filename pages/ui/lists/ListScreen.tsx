import { PlusCircledIcon } from "@radix-ui/react-icons";
import { memo, useCallback, useLayoutEffect, useMemo, useRef, useState, type ComponentType } from "react";
import { useExperienceStore, type ModalName, type Selected, type ViewName } from "../../data/experience";
import { ActionButton } from "../main/ActionButton";
import type { CardItem } from "./GameCard";
import { ItemList } from "./ItemList";
import { useSearch } from "./search";

interface ListScreenProps<T extends { id: number; name: string; description?: string | null }> {
  title: string;
  items: T[];
  /** How many records there are while `items` holds only the first of them. */
  total?: number;
  loading: boolean;
  error: string | null;
  card: ComponentType<{ item: CardItem<T> }>;
  recordKey: "game" | "player" | "roster";
  detailView: ViewName;
  buttonText: string;
  modal: ModalName;
  /** Accessible name of the search, e.g. "Search players". */
  searchLabel: string;
  /** Height in px of a card before it is measured. */
  cardHeight: number;
  /** What a card shows of the record at `index` of the list as filtered (e.g. its letter heading). */
  decorate?: (records: readonly T[], index: number) => T;
  /** Started, not awaited, each time the screen is shown. */
  load: () => void;
}

/** The pattern the three lists share: load on show, state texts, search, cards, create button. */
export function ListScreen<T extends { id: number; name: string; description?: string | null }>(props: ListScreenProps<T>) {
  const { title, items, total, loading, error, card, recordKey, detailView, buttonText, modal, searchLabel, cardHeight, decorate, load } =
    props;
  // Each showing loads afresh; the loads are not awaited. Started before the first paint, so that
  // the screen never shows "No items to display" for a list it has not loaded yet.
  useLayoutEffect(() => load(), []);
  // The query outlives a reload of the list (which shows "Loading..." meanwhile).
  const [query, setQuery] = useState("");
  const shown = useSearch(items, query);
  const handleClick = useCallback(
    (id: number | null | undefined) => {
      const found = items.find((item) => item.id === id);
      if (!found) return;
      const { setExpSelected, setExpView } = useExperienceStore.getState();
      setExpSelected({ [recordKey]: found } as Selected);
      setExpView(detailView);
    },
    [items, recordKey, detailView],
  );
  // Cards are made for the rows drawn only, not for every record of a long list. The row
  // component stays the same across keystrokes so that drawn rows update rather than remount,
  // and a drawn row is drawn again only when its entry of `rows` is new (made afresh whenever
  // the list or the search changes): a scroll step draws the rows coming into view alone.
  const latest = useRef({ shown, decorate, handleClick, card });
  latest.current = { shown, decorate, handleClick, card };
  const Row = useMemo(
    () =>
      memo(function Row({ item }: { item: { index: number } }) {
        const { shown, decorate, handleClick, card: Card } = latest.current;
        const record = decorate ? decorate(shown, item.index) : shown[item.index]!;
        return <Card item={{ ...record, handleClick }} />;
      }),
    [],
  );
  const rows = useMemo(() => shown.map((record, index) => ({ id: record.id, name: record.name, index })), [shown]);

  if (error) return <p className="text-lg text-red-400">{`Error: ${error}`}</p>;
  // The screen, its search box above all, stays drawn while the list loads: keys typed the
  // moment the list is switched to (Ctrl+F or "/" and a name) reach the search, and a load that
  // refreshes records at hand shows those meanwhile.
  return (
    <ItemList
      loading={loading && items.length === 0}
      title={title}
      items={rows}
      // A search looks through the records at hand.
      count={query.trim() === "" ? total : undefined}
      listItem={Row}
      estimateSize={cardHeight}
      search={{ value: query, onChange: setQuery, label: searchLabel }}
    >
      <ActionButton icon={PlusCircledIcon} onClick={() => useExperienceStore.getState().setExpModal(modal)}>
        {buttonText}
      </ActionButton>
    </ItemList>
  );
}

import { PlusCircledIcon } from "@radix-ui/react-icons";
import { useLayoutEffect, useMemo, type ComponentType } from "react";
import { useExperienceStore, type ModalName, type Selected, type ViewName } from "../../data/experience";
import { ActionButton } from "../main/ActionButton";
import type { CardItem } from "./GameCard";
import { ItemList } from "./ItemList";

interface ListScreenProps<T extends { id: number; name: string }> {
  title: string;
  items: T[];
  loading: boolean;
  error: string | null;
  card: ComponentType<{ item: CardItem<T> }>;
  recordKey: "game" | "player" | "roster";
  detailView: ViewName;
  buttonText: string;
  modal: ModalName;
  /** Started, not awaited, each time the screen is shown. */
  load: () => void;
}

/** The pattern the three lists share: load on show, state texts, cards, create button. */
export function ListScreen<T extends { id: number; name: string }>(props: ListScreenProps<T>) {
  const { title, items, loading, error, card, recordKey, detailView, buttonText, modal, load } = props;
  // Each showing loads afresh; the loads are not awaited. Started before the first paint, so that
  // the screen never shows "No items to display" for a list it has not loaded yet.
  useLayoutEffect(() => load(), []);
  const cards = useMemo(
    () =>
      items.map((record) => ({
        ...record,
        handleClick: (id: number | null | undefined) => {
          const found = items.find((item) => item.id === id);
          if (!found) return;
          const { setExpSelected, setExpView } = useExperienceStore.getState();
          setExpSelected({ [recordKey]: found } as Selected);
          setExpView(detailView);
        },
      })),
    [items, recordKey, detailView],
  );

  if (loading) return <p className="text-lg text-slate-300">Loading...</p>;
  if (error) return <p className="text-lg text-red-400">{`Error: ${error}`}</p>;
  return (
    <ItemList title={title} items={cards} listItem={card as ComponentType<{ item: CardItem<T> }>}>
      <ActionButton icon={PlusCircledIcon} onClick={() => useExperienceStore.getState().setExpModal(modal)}>
        {buttonText}
      </ActionButton>
    </ItemList>
  );
}

import type { ComponentType, ReactNode } from "react";
import { SearchField } from "../widgets/SearchField";
import { VirtualList } from "../widgets/VirtualList";

export interface ItemListProps<T> {
  title: string;
  items?: readonly T[];
  /** Rows in the whole list while `items` are only its first ones. */
  count?: number;
  listItem: ComponentType<{ item: T }>;
  /** The search above the list; `items` are then the records it lets through. */
  search?: { value: string; onChange: (value: string) => void; label: string };
  /** Height in px of a card before it is measured. */
  estimateSize?: number;
  /** Footer actions. */
  children?: ReactNode;
  /** Whether the list is still coming (said in place of its rows). */
  loading?: boolean;
}

/** A titled, searchable list of cards, drawn only near the view, with its actions beneath. */
export function ItemList<T extends { id?: number | null; name?: string | null }>({
  title,
  items = [],
  count,
  listItem: ListItem,
  search,
  estimateSize = 120,
  children,
  loading = false,
}: ItemListProps<T>) {
  const empty = search && search.value.trim() !== "" ? `Nothing matches “${search.value.trim()}”` : "No items to display";
  return (
    <section className="flex h-[calc(var(--view-h)-100px)] flex-col items-center rounded-2xl bg-slate-900/50 px-4 pt-4">
      <div className="flex min-h-0 w-[46vw] max-w-[calc(100vw-140px)] min-w-[46vw] flex-1 flex-col gap-4 rounded-t-2xl bg-slate-800/70 p-6">
        <h2 className="text-3xl font-thin tracking-wide">{title}</h2>
        {search ? <SearchField {...search} /> : null}
        {loading ? (
          <p className="py-10 text-center text-lg text-slate-300">Loading...</p>
        ) : items.length === 0 ? (
          <p className="py-10 text-center text-slate-400">{empty}</p>
        ) : (
          <VirtualList
            items={items}
            count={count}
            label={title}
            itemKey={(item) => `${item.id}:${item.name}`}
            renderItem={(item) => <ListItem item={item} />}
            estimateSize={estimateSize}
            gap={12}
            className="max-h-[calc(var(--view-h)-300px)] min-h-0 flex-1 pr-3 [scrollbar-color:theme(colors.slate.500)_transparent] [&::-webkit-scrollbar]:w-2.5 [&::-webkit-scrollbar-thumb]:rounded-full [&::-webkit-scrollbar-thumb]:bg-slate-500 [&::-webkit-scrollbar-track]:bg-slate-900/40"
          />
        )}
      </div>
      <div className="flex h-20 shrink-0 items-center justify-center gap-3">{children}</div>
    </section>
  );
}

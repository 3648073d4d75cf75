import { defaultRangeExtractor, useVirtualizer, type Range } from "@tanstack/react-virtual";
import { useCallback, useRef, useState, type FocusEvent, type ReactNode } from "react";

export interface VirtualListProps<T> {
  items: readonly T[];
  /**
   * Rows in the whole list when `items` are only its first ones (the rest still loading): the
   * list is as long as the whole, and rows past `items` are drawn empty until they come.
   */
  count?: number;
  /** Stable key of an item: rows keep their DOM (and focus) while the list scrolls. */
  itemKey: (item: T, index: number) => string | number;
  renderItem: (item: T, index: number) => ReactNode;
  /** Height in px a row is assumed to have until it has been drawn and measured. */
  estimateSize: number;
  /** Space between rows, px. */
  gap?: number;
  /** Accessible name of the list. */
  label: string;
  /** Classes of the scrolling box (its height limits the list). */
  className?: string;
  /** Rows drawn beyond each edge of the view. */
  overscan?: number;
}

/**
 * A list that draws only the rows near the view, so ten thousand rows cost what a
 * screenful does. Rows stay in list order in the DOM, so Tab walks them in order (a focused
 * row is scrolled into view); and each row tells assistive technology its place in the whole
 * list (aria-posinset of aria-setsize).
 */
export function VirtualList<T>({
  items,
  count = items.length,
  itemKey,
  renderItem,
  estimateSize,
  gap = 0,
  label,
  className = "",
  overscan = 4,
}: VirtualListProps<T>) {
  const scrollRef = useRef<HTMLDivElement>(null);
  // The row with the keyboard focus, and its neighbours, are always drawn: the focused row is
  // not taken away when scrolled out of view, and the next Tab (or Shift+Tab) finds its row in
  // the document even when the keys come faster than the list scrolls.
  const [focused, setFocused] = useState<number | null>(null);
  const rangeExtractor = useCallback(
    (range: Range) => {
      const indexes = defaultRangeExtractor(range);
      if (focused === null) return indexes;
      const kept = [focused - 1, focused, focused + 1].filter((index) => index >= 0 && index < range.count);
      return [...new Set([...indexes, ...kept])].sort((a, b) => a - b);
    },
    [focused],
  );
  const length = Math.max(count, items.length);
  const virtualizer = useVirtualizer({
    count: length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => estimateSize,
    getItemKey: (index) => (index < items.length ? itemKey(items[index]!, index) : `pending:${index}`),
    gap,
    overscan,
    rangeExtractor,
  });

  const onFocus = (event: FocusEvent<HTMLElement>) => {
    const row = (event.target as HTMLElement).closest<HTMLElement>("[data-index]");
    if (!row) return;
    const index = Number(row.dataset.index);
    setFocused(index);
    virtualizer.scrollToIndex(index, { align: "auto" });
  };
  const onBlur = (event: FocusEvent<HTMLElement>) => {
    if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setFocused(null);
  };

  return (
    <div ref={scrollRef} data-scroll-viewport="" className={`overflow-auto overscroll-contain ${className}`}>
      {/* The role is spelled out: WebKit drops list semantics from lists styled without markers. */}
      <ul
        role="list"
        aria-label={label}
        onFocus={onFocus}
        onBlur={onBlur}
        className="relative w-full"
        style={{ height: virtualizer.getTotalSize() }}
      >
        {virtualizer.getVirtualItems().map((row) => (
          <li
            key={row.key}
            ref={virtualizer.measureElement}
            data-index={row.index}
            aria-setsize={length}
            aria-posinset={row.index + 1}
            className="absolute top-0 left-0 w-full"
            style={{ transform: `translateY(${row.start}px)` }}
          >
            {row.index < items.length ? (
              renderItem(items[row.index]!, row.index)
            ) : (
              <div aria-busy="true" style={{ height: estimateSize }} />
            )}
          </li>
        ))}
      </ul>
    </div>
  );
}

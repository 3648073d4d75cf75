import * as ScrollArea from "@radix-ui/react-scroll-area";
import type { ComponentType, ReactNode } from "react";

export interface ItemListProps<T> {
  title: ReactNode;
  items?: T[];
  listItem: ComponentType<{ item: T }>;
  /** Footer actions. */
  children?: ReactNode;
}

const scrollbar =
  "flex touch-none select-none bg-slate-900/40 p-0.5 data-[orientation=horizontal]:h-2.5 data-[orientation=horizontal]:flex-col data-[orientation=vertical]:w-2.5";

/** A titled, scrolling list of cards with its actions beneath. */
export function ItemList<T extends { id?: number | null; name?: string | null }>({
  title,
  items = [],
  listItem: ListItem,
  children,
}: ItemListProps<T>) {
  return (
    <section className="flex h-[calc(100vh-100px)] flex-col items-center rounded-2xl bg-slate-900/50 px-4 pt-4">
      <div className="flex min-h-0 min-w-[46vw] max-w-[calc(100vw-140px)] flex-1 flex-col gap-4 rounded-t-2xl bg-slate-800/70 p-6">
        <h2 className="text-3xl font-thin tracking-wide">{title}</h2>
        {items.length === 0 ? (
          <p className="py-10 text-center text-slate-400">No items to display</p>
        ) : (
          <ScrollArea.Root type="auto" className="min-h-0 flex-1 overflow-hidden">
            <ScrollArea.Viewport className="h-full max-h-[calc(100vh-300px)] w-full pr-3">
              <ul className="flex flex-col gap-3">
                {items.map((item) => (
                  <li key={`${item.id}:${item.name}`} className="[contain-intrinsic-size:auto_120px] [content-visibility:auto]">
                    <ListItem item={item} />
                  </li>
                ))}
              </ul>
            </ScrollArea.Viewport>
            <ScrollArea.Scrollbar orientation="vertical" className={scrollbar}>
              <ScrollArea.Thumb className="relative flex-1 rounded-full bg-slate-500" />
            </ScrollArea.Scrollbar>
            <ScrollArea.Scrollbar orientation="horizontal" className={scrollbar}>
              <ScrollArea.Thumb className="relative flex-1 rounded-full bg-slate-500" />
            </ScrollArea.Scrollbar>
            <ScrollArea.Corner />
          </ScrollArea.Root>
        )}
      </div>
      <div className="flex h-20 shrink-0 items-center justify-center gap-3">{children}</div>
    </section>
  );
}

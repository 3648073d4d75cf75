import { useMemo } from "react";
import { foldText } from "../../data/fold";

export interface Searchable {
  name?: string | null;
  description?: string | null;
}

/** Folded search text of each record, made once per list so a keystroke only compares. */
export function searchKeys(items: readonly Searchable[]): string[] {
  return items.map((item) => foldText(`${item.name ?? ""}\n${item.description ?? ""}`));
}

/** The records whose name or description holds the query, ignoring case and accents. */
export function filterByQuery<T>(items: readonly T[], keys: readonly string[], query: string): readonly T[] {
  const wanted = foldText(query.trim());
  if (wanted === "") return items;
  return items.filter((_, index) => keys[index]!.includes(wanted));
}

/** `filterByQuery` for a screen, the folding redone only when the list changes. */
export function useSearch<T extends Searchable>(items: readonly T[], query: string): readonly T[] {
  const keys = useMemo(() => searchKeys(items), [items]);
  return useMemo(() => filterByQuery(items, keys, query), [items, keys, query]);
}

import { produce } from "immer";

type Container = Record<string, unknown>;

const isObject = (value: unknown): value is Container =>
  value !== null && typeof value === "object" && !Array.isArray(value);

// "displays[0]" names element 0 of the array member "displays".
const INDEXED = /^(.+)\[(\d+)\]$/;

/**
 * A new state with `value` at a dotted path such as "data.colors.background" or
 * "data.displays[0].title". Members on the way that are missing or not objects
 * become empty objects (arrays for an indexed segment, with an empty object at
 * the index); the state passed in is not changed.
 */
export function setPath<T extends object>(state: T, path: string, value: unknown): T {
  const segments = path.split(".");
  const last = segments.pop()!;
  return produce(state, (draft) => {
    let node = draft as Container;
    for (const segment of segments) {
      const indexed = INDEXED.exec(segment);
      if (indexed) {
        const [, name, digits] = indexed as unknown as [string, string, string];
        if (!Array.isArray(node[name])) node[name] = [];
        const list = node[name] as unknown[];
        const index = Number(digits);
        if (!isObject(list[index])) list[index] = {};
        node = list[index] as Container;
      } else {
        if (!isObject(node[segment])) node[segment] = {};
        node = node[segment] as Container;
      }
    }
    node[last] = value;
  });
}

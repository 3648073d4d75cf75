import type { CSSProperties } from "react";
import { colorOrUnset } from "../../data/colorText";
import type { GameColors } from "../../data/schema";

/** The colours of every part of a high-score table. */
export interface TableColors {
  box: CSSProperties;
  title: CSSProperties;
  name: CSSProperties;
  score: CSSProperties;
  /** The mark around the newest score: the game's `tertiary`, which nothing else uses, else its text colour. */
  newest: string;
  /** Background of the row with that index (entries first, then empty rows). */
  row(index: number): CSSProperties;
}

// Drawn when a game has no colours of its own.
const FALLBACK: GameColors = { background: "black", text: "white" };

// An empty text is a colour the operator has not set; a text that is no colour counts as unset, so
// whatever a record holds, only a colour reaches the style.
const given = colorOrUnset;

/**
 * Each element takes the first colour of its rule that is set. The box always
 * has a colour: a game whose colours leave the background or text out draws
 * black or white there, never what lies behind the table.
 */
export function tableColors(colors: GameColors | null | undefined): TableColors {
  const set = colors && typeof colors === "object" ? colors : FALLBACK;
  const text = given(set.text);
  const even: CSSProperties = { background: given(set.tableAlt) ?? "transparent" };
  const odd: CSSProperties = { background: given(set.tableRow) ?? "transparent" };
  return {
    box: { color: text ?? "white", background: given(set.background) ?? "black" },
    title: { color: given(set.primary) ?? text, background: given(set.tableHeader) ?? "transparent" },
    name: { color: given(set.secondary) ?? text },
    score: { color: text ?? given(set.secondary) },
    newest: given(set.tertiary) ?? text ?? "white",
    row: (index) => (index % 2 === 0 ? even : odd),
  };
}

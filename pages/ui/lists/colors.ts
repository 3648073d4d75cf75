/** Chip and icon-tile backgrounds: a mid-tone of each colour family at half opacity. */
export const chipColors = {
  red: "bg-red-500/50",
  blue: "bg-blue-500/50",
  green: "bg-green-500/50",
  yellow: "bg-yellow-500/50",
  purple: "bg-purple-500/50",
  pink: "bg-pink-500/50",
  gray: "bg-gray-500/50",
  indigo: "bg-indigo-500/50",
  slate: "bg-slate-500/50",
  orange: "bg-orange-500/50",
  teal: "bg-teal-500/50",
  cyan: "bg-cyan-500/50",
  lime: "bg-lime-500/50",
  emerald: "bg-emerald-500/50",
  rose: "bg-rose-500/50",
  fuchsia: "bg-fuchsia-500/50",
  violet: "bg-violet-500/50",
  amber: "bg-amber-500/50",
  stone: "bg-stone-500/50",
  zinc: "bg-zinc-500/50",
  neutral: "bg-neutral-500/50",
  sky: "bg-sky-500/50",
} as const;

export type ChipColorName = keyof typeof chipColors;
export type ChipColor = (typeof chipColors)[ChipColorName];

const PICK: ChipColorName[] = ["red", "blue", "gray", "yellow", "purple", "pink", "green", "orange", "teal", "indigo", "slate"];

/**
 * A fixed colour for a text, so a roster or game keeps its colour everywhere.
 * Positions 1–10 of the pick list only: red never comes out.
 */
export function colorForName(text: string): ChipColor {
  let sum = 0;
  for (let i = 0; i < text.length; i++) sum += text.charCodeAt(i);
  const name = PICK[(sum % 10) + 1];
  return name ? chipColors[name] : chipColors.slate;
}

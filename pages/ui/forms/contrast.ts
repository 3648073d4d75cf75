import type { RgbaColor } from "react-colorful";
import type { GameColors } from "../../data/schema";
import { tableColors } from "../display/tableColors";
import { parseColor } from "./color";

// WCAG 2 relative luminance of an sRGB channel (0–255).
const channel = (value: number) => {
  const c = value / 255;
  return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
};

const luminance = ({ r, g, b }: RgbaColor) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);

/** A colour with its opacity laid over an opaque one, as the page draws it. */
function over(top: RgbaColor, below: RgbaColor): RgbaColor {
  const mix = (a: number, b: number) => a * top.a + b * (1 - top.a);
  return { r: mix(top.r, below.r), g: mix(top.g, below.g), b: mix(top.b, below.b), a: 1 };
}

/** WCAG's contrast ratio of two colours (alpha left out); undefined when either does not read as one. */
export function contrastRatio(a: string | undefined, b: string | undefined): number | undefined {
  const [x, y] = [parseColor(a), parseColor(b)];
  return x && y ? ratioOf(x, y) : undefined;
}

function ratioOf(a: RgbaColor, b: RgbaColor): number {
  const [x, y] = [luminance(a), luminance(b)];
  return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
}

/** Below this, text on a board is hard to read from across a room. */
export const MIN_CONTRAST = 3;

export interface ContrastCheck {
  /** Which text on what, in the operator's words. */
  label: string;
  /** WCAG ratio; undefined when a colour cannot be measured (a colour name or hsl() outside a browser). */
  ratio: number | undefined;
}

// Behind the board: the display windows' and the controller's dark page.
const BEHIND: RgbaColor = { r: 0, g: 0, b: 0, a: 1 };

/**
 * Every text of the board against what it is drawn on, from the colours the board itself draws
 * (tableColors): the title on the header, names and scores on rows and on alternate rows.
 * Colours with opacity are laid over what lies beneath, as the page draws them.
 */
export function boardContrasts(colors: GameColors | null | undefined): ContrastCheck[] {
  const drawn = tableColors(colors);
  const read = (color: unknown, below: RgbaColor | undefined): RgbaColor | undefined => {
    const parsed = typeof color === "string" ? parseColor(color) : undefined;
    return parsed && below ? over(parsed, below) : undefined;
  };
  const box = read(drawn.box.background, BEHIND);
  const text = (color: unknown) => (color === undefined ? drawn.box.color : color);
  const check = (label: string, color: unknown, background: unknown): ContrastCheck => {
    const ground = read(background, box);
    const ink = read(text(color), ground);
    return { label, ratio: ink && ground ? ratioOf(ink, ground) : undefined };
  };
  const [alternate, row] = [drawn.row(0).background, drawn.row(1).background];
  return [
    check("Title on header", drawn.title.color, drawn.title.background),
    check("Names on rows", drawn.name.color, row),
    check("Names on alternate rows", drawn.name.color, alternate),
    check("Scores on rows", drawn.score.color, row),
    check("Scores on alternate rows", drawn.score.color, alternate),
  ];
}

/** A ratio as shown: "4.48:1". */
export const formatRatio = (ratio: number) => `${(Math.floor(ratio * 100) / 100).toFixed(2)}:1`;

/** The warning for the texts of a board that read poorly, or undefined when all read well enough. */
export function contrastWarning(colors: GameColors | null | undefined): string | undefined {
  const poor = boardContrasts(colors).filter((c) => c.ratio !== undefined && c.ratio < MIN_CONTRAST);
  if (poor.length === 0) return undefined;
  const list = poor.map((c) => `${c.label} ${formatRatio(c.ratio!)}`).join(", ");
  return `Below 3:1, hard to read from across a room: ${list}.`;
}

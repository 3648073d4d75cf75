import { PICKER_COLOR } from "../../data/validation";

// WCAG 2 relative luminance of an sRGB channel (0–255).
const channel = (value: number) => {
  const c = value / 255;
  return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
};

function luminance(hex: string): number {
  const n = (i: number) => parseInt(hex.slice(i, i + 2), 16);
  return 0.2126 * channel(n(1)) + 0.7152 * channel(n(3)) + 0.0722 * channel(n(5));
}

/** WCAG's contrast ratio of two picker colours (alpha left out); undefined when either is not one. */
export function contrastRatio(a: string | undefined, b: string | undefined): number | undefined {
  if (!a || !b || !PICKER_COLOR.test(a) || !PICKER_COLOR.test(b)) return undefined;
  const [x, y] = [luminance(a), luminance(b)];
  return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
}

/** Below this, text on a board is hard to read from across a room. */
export const MIN_CONTRAST = 3;

/** The warning to show for text on a background, or undefined when they read well enough. */
export function contrastWarning(text: string | undefined, background: string | undefined): string | undefined {
  const ratio = contrastRatio(text, background);
  if (ratio === undefined || ratio >= MIN_CONTRAST) return undefined;
  return `Text and background contrast is ${ratio.toFixed(2)}:1, below 3:1: the board will be hard to read.`;
}

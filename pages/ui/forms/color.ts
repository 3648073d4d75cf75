import type { RgbaColor } from "react-colorful";

const hex2 = (n: number) => Math.round(Math.min(255, Math.max(0, n))).toString(16).padStart(2, "0");

/**
 * "#rrggbb" in lower case for an opaque colour, "#rrggbbaa" otherwise, the last
 * two digits being the opacity × 255, rounded.
 */
export function toHex({ r, g, b, a }: RgbaColor): string {
  const alpha = Math.round(Math.min(1, Math.max(0, a)) * 255);
  return `#${hex2(r)}${hex2(g)}${hex2(b)}${alpha === 255 ? "" : hex2(alpha)}`;
}

const HEX = /^#([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const RGB = /^rgba?\(\s*([\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)(?:[\s,/]+([\d.]+%?))?\s*\)$/i;

let probe: CanvasRenderingContext2D | null | undefined;

/** The browser's own reading of a colour name, as "#rrggbb" or "rgba(...)". */
function normalizedByBrowser(text: string): string | undefined {
  if (probe === undefined) {
    try {
      probe = typeof document === "undefined" ? null : document.createElement("canvas").getContext("2d");
    } catch {
      probe = null;
    }
  }
  if (!probe) return undefined;
  // A text the browser does not take leaves the fill style as it was.
  probe.fillStyle = "#010203";
  probe.fillStyle = text;
  const out = String(probe.fillStyle);
  return out === "#010203" && text.toLowerCase() !== "#010203" ? undefined : out;
}

/** A CSS colour text as RGBA; undefined when it does not read as a colour. */
export function parseColor(text: string | null | undefined): RgbaColor | undefined {
  const value = (text ?? "").trim();
  if (value === "") return undefined;
  const lower = value.toLowerCase();
  if (lower === "transparent") return { r: 0, g: 0, b: 0, a: 0 };
  // The board's own fallbacks, known without asking the browser.
  if (lower === "black") return { r: 0, g: 0, b: 0, a: 1 };
  if (lower === "white") return { r: 255, g: 255, b: 255, a: 1 };
  if (HEX.test(value)) {
    let digits = value.slice(1);
    if (digits.length <= 4) digits = [...digits].map((d) => d + d).join("");
    const n = (i: number) => parseInt(digits.slice(i, i + 2), 16);
    return { r: n(0), g: n(2), b: n(4), a: digits.length === 8 ? Math.round((n(6) / 255) * 1000) / 1000 : 1 };
  }
  const rgb = RGB.exec(value);
  if (rgb) {
    const alpha = rgb[4] === undefined ? 1 : rgb[4].endsWith("%") ? parseFloat(rgb[4]) / 100 : parseFloat(rgb[4]);
    return { r: Number(rgb[1]), g: Number(rgb[2]), b: Number(rgb[3]), a: Math.min(1, Math.max(0, alpha)) };
  }
  const named = normalizedByBrowser(value);
  return named && named !== value ? parseColor(named) : undefined;
}

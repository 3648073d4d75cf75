// SQLite writes "2026-12-15 12:35:40" (UTC, no zone); scripts may write ISO text with a zone.
const STAMP = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?\s*(Z|[+-]\d{2}:?\d{2})?$/i;

const two = (n: number) => String(n).padStart(2, "0");

/** A stored time as the operator reads it: "2026-12-15 13:40" in local time; text that is no time, unchanged. */
export function formatStamp(text: string): string {
  const m = STAMP.exec(text.trim());
  if (!m) return text;
  const zone = m[7] ? (m[7].toUpperCase() === "Z" ? "Z" : m[7].replace(/^([+-]\d{2})(\d{2})$/, "$1:$2")) : "Z";
  const date = new Date(`${m[1]}-${m[2]}-${m[3]}T${m[4]}:${m[5]}:${m[6] ?? "00"}${zone}`);
  if (Number.isNaN(date.getTime())) return text;
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())} ${two(date.getHours())}:${two(date.getMinutes())}`;
}

/**
 * A name kept to one line: cut with an ellipsis at a whole glyph. Clipped across only, so accents
 * stacked above capitals (Ǻ, Ấ, Ḗ) draw whole above the line; and clipped rather than hidden: the
 * same on screen, but WebDriver reads no text from a box that hides overflow.
 */
export const ONE_LINE = "min-w-0 overflow-x-clip text-ellipsis whitespace-nowrap leading-[1.35]";

import { z } from "zod";

// The checker's own messages ("Required", "Expected string, received null",
// "Invalid literal value, expected ...") are exactly what the forms show.

const NAME_MESSAGES = {
  game: "Please supply a game name.",
  player: "Please supply a player name.",
  roster: "Please supply a roster name.",
} as const;

const ROWS_MESSAGE = "Rows must be a whole number from 1 to 100.";
const COLOR_MESSAGE = "Pick a colour, or type it as #rrggbb or #rrggbbaa.";

/** What the colour picker writes: six hexadecimal digits, or eight with alpha. */
export const PICKER_COLOR = /^#[0-9a-fA-F]{6}([0-9a-fA-F]{2})?$/;
const color = z.string().regex(PICKER_COLOR, COLOR_MESSAGE);
// An empty text is a colour the operator has not set.
const optionalColor = color.or(z.literal("")).optional();
const AMOUNT_MESSAGE = "Please add an amount to update";

const name = (kind: keyof typeof NAME_MESSAGES) => z.string().min(3, NAME_MESSAGES[kind]);

/** Game form, new and edit. */
export const gameSchema = z.object({
  name: name("game"),
  description: z.string(),
});

/** Game appearance editor. */
export const gameColorsSchema = gameSchema.extend({
  data: z.object({
    colors: z.object({
      background: color,
      text: optionalColor,
      primary: optionalColor,
      secondary: optionalColor,
      tertiary: optionalColor,
      tableHeader: optionalColor,
      tableRow: optionalColor,
      tableAlt: optionalColor,
    }),
  }),
});

// A row count as the editor types it (decimal text) or as a default or another version stores it
// (a number): either way a whole number from 1 to 100, so the table always gets one it can use.
const rowCount = z
  .unknown()
  .refine(
    (rows) => (typeof rows === "string" || typeof rows === "number") && /^\s*\d+\s*$/.test(String(rows)) && Number(rows) >= 1 && Number(rows) <= 100,
    ROWS_MESSAGE,
  );

/** Game display editor. */
export const gameDisplaySchema = gameSchema.extend({
  data: z.object({
    displays: z.array(
      z.object({
        title: z.string(),
        rows: rowCount,
      }),
    ),
  }),
});

/** Player form, new and edit. */
export const playerSchema = z.object({
  name: name("player"),
});

/** Roster form, new. */
export const rosterSchema = z.object({
  name: name("roster"),
  description: z.string(),
});

/** Roster form, edit. */
export const rosterEditSchema = rosterSchema.extend({
  allow: z.array(z.string()),
  deny: z.array(z.string()),
});

/** Text that confirms a delete when nothing is selected. */
export const DELETE_ANYWAY = "DELETE ME ANYWAY";

/** Delete forms: the confirmation must be exactly the selected record's name. */
export function deleteSchema(record: { name: string } | null | undefined) {
  return z.object({ name: z.literal(record ? record.name : DELETE_ANYWAY) });
}

/** Score entry; a snowflake made since October 2024 has at least 18 digits. */
export const scoreSchema = z.object({
  units: z.string().min(1, AMOUNT_MESSAGE),
  amount: z.coerce.number().min(1, AMOUNT_MESSAGE),
  player: z.string().min(18, "Please select a player"),
  game: z.string().min(18, "Please select a game"),
});

// Thousands separators people type, the same one throughout: comma, space (also the
// no-break kinds), apostrophe; a decimal point may follow.
const GROUPED = /^\d{1,3}([,' \u00a0\u202f\u2019])\d{3}(?:\1\d{3})*(?:\.\d+)?$/;
// Dots as thousands separators only when there are two or more: "12.500" stays twelve and a half.
const DOTTED = /^\d{1,3}(?:\.\d{3}){2,}$/;

/** A typed amount with its digit grouping taken out ("12,500" → "12500"); anything else as typed. */
export function normalizeAmount(typed: string): string {
  const text = typed.trim();
  if (GROUPED.test(text)) return text.replace(/[,' \u00a0\u202f\u2019]/g, "");
  if (DOTTED.test(text)) return text.replace(/\./g, "");
  return text;
}

/** An amount read as the score entry reads it, or null when the entry would refuse it. */
export function readAmount(typed: string): number | null {
  const checked = scoreSchema.shape.amount.safeParse(normalizeAmount(typed));
  // A number too large to be one (1e999) would only fail on the way to the database.
  return checked.success && Number.isFinite(checked.data) ? checked.data : null;
}

export interface FieldIssue {
  path: (string | number)[];
  message: string;
}

export type CheckResult<T> = { success: true; values: T } | { success: false; issues: FieldIssue[] };

/**
 * Checks a form's values. On success the form's own values come back untouched
 * (the check converts nothing that is stored, e.g. the amount stays typed text).
 */
export function checkForm<T>(schema: z.ZodTypeAny, values: T): CheckResult<T> {
  const result = schema.safeParse(values);
  if (result.success) return { success: true, values };
  return {
    success: false,
    issues: result.error.issues.map((issue) => ({ path: issue.path, message: issue.message })),
  };
}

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

/**
 * Game display editor. `rows` must be decimal text of a whole number ≥ 0, so the
 * high-score table always gets a row count it can use.
 */
export const gameDisplaySchema = gameSchema.extend({
  data: z.object({
    displays: z.array(
      z.object({
        title: z.string(),
        rows: z.string().refine((rows) => /^\s*\d+\s*$/.test(rows) && Number(rows) >= 1 && Number(rows) <= 100, ROWS_MESSAGE),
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

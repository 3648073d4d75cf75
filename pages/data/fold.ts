// Letters that NFD does not take apart into a base letter and marks, written as the
// letters an operator types for them on a plain keyboard.
const FOLDS: Record<string, string> = {
  ł: "l",
  ø: "o",
  ß: "ss",
  ẞ: "ss",
  đ: "d",
  ð: "d",
  æ: "ae",
  œ: "oe",
  ı: "i",
  þ: "th",
  ŋ: "n",
  ħ: "h",
  ŧ: "t",
  ĸ: "k",
  ſ: "s",
  ŀ: "l",
  ƒ: "f",
  ɨ: "i",
  ʉ: "u",
  ɇ: "e",
  ƀ: "b",
  ƶ: "z",
  ȥ: "z",
};
const FOLDABLE = new RegExp(`[${Object.keys(FOLDS).join("")}]`, "g");
const MARKS = /\p{M}/gu;

/**
 * A text as search compares it: lower case, accents dropped, and the letters NFD leaves
 * whole (Ł, Ø, ß, Đ, Æ, Œ, ı…) spelled with plain letters, so "lukasz" finds "Łukasz".
 */
export function foldText(text: string): string {
  return text.normalize("NFD").replace(MARKS, "").toLowerCase().replace(FOLDABLE, (letter) => FOLDS[letter]!);
}

/** The first letter a text is listed under: "Ève" and "Eve" under "E", "Łukasz" under "L"; "" for none. */
export function foldedInitial(text: string): string {
  const first = Array.from(foldText(text).trim())[0];
  return first === undefined ? "" : first.toUpperCase();
}

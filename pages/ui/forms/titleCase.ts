/**
 * Each run that starts with a letter, digit or underscore, up to the next white
 * space, gets its first character in upper case and the rest in lower case.
 */
export function titleCase(text: string): string {
  return text.replace(/[\p{L}\p{N}_]\S*/gu, (word) => {
    const [first = "", ...rest] = word;
    return first.toUpperCase() + rest.join("").toLowerCase();
  });
}

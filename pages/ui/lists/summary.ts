import { findBySnowflake } from "../../data/experience";
import { foldedInitial } from "../../data/fold";
import type { Player } from "../../data/records";

/** Who a roster lets in, for a card: names (snowflakes of players no longer there). */
export function memberSummary(allow: readonly string[] | null | undefined, players: readonly Player[]): string {
  const entries = allow ?? [];
  if (entries.length === 0) return "Everyone";
  const names = entries.slice(0, 5).map((snowflake) => findBySnowflake(snowflake, players)?.name ?? snowflake);
  const rest = entries.length - names.length;
  return rest > 0 ? `${names.join(", ")} and ${rest} more...` : names.join(", ");
}

/**
 * The player at `index` with `data.newLetter` set when its initial, folded as search folds it
 * ("Ève" under "E"), differs from the player before it; the record itself stays as it is. One
 * row at a time, so a long list heads only the rows it draws.
 */
export function withLetterHeadingAt<P extends { name: string; data?: unknown }>(players: readonly P[], index: number): P {
  const player = players[index]!;
  const initial = foldedInitial(player.name);
  const previous = index > 0 ? foldedInitial(players[index - 1]!.name) : undefined;
  const newLetter = initial !== "" && initial !== previous ? initial : undefined;
  const data = player.data !== null && typeof player.data === "object" ? player.data : {};
  return { ...player, data: { ...data, newLetter } };
}

/** Every player headed as `withLetterHeadingAt` heads it. */
export function withLetterHeadings<P extends { name: string; data?: unknown }>(players: readonly P[]): P[] {
  return players.map((_, index) => withLetterHeadingAt(players, index));
}

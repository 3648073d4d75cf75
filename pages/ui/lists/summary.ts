import { findBySnowflake } from "../../data/experience";
import type { Player } from "../../data/records";

/** Who a roster lets in, for a card: names (snowflakes of players no longer there). */
export function memberSummary(allow: readonly string[] | null | undefined, players: readonly Player[]): string {
  const entries = allow ?? [];
  if (entries.length === 0) return "Everyone";
  const names = entries.slice(0, 5).map((snowflake) => findBySnowflake(snowflake, players)?.name ?? snowflake);
  const rest = entries.length - names.length;
  return rest > 0 ? `${names.join(", ")} and ${rest} more...` : names.join(", ");
}

/** Players with `data.newLetter` set where the initial changes; the records themselves stay as they are. */
export function withLetterHeadings<P extends { name: string; data?: unknown }>(players: readonly P[]): P[] {
  let previous: string | undefined;
  return players.map((player) => {
    const first = Array.from(player.name)[0];
    const initial = first === undefined ? "" : first.toUpperCase();
    const newLetter = initial !== "" && initial !== previous ? initial : undefined;
    previous = initial;
    const data = player.data !== null && typeof player.data === "object" ? player.data : {};
    return { ...player, data: { ...data, newLetter } };
  });
}

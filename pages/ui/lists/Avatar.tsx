import { createAvatar } from "@dicebear/core";
import * as shapes from "@dicebear/shapes";
import { memo } from "react";

// One picture per seed for the page's lifetime: long lists scroll and re-mount
// cards without drawing any avatar twice.
const pictures = new Map<string, string>();

/** The avatar picture of a seed, as a data URI. */
export function avatarUri(seed: string): string {
  let uri = pictures.get(seed);
  if (uri === undefined) {
    uri = createAvatar(shapes, { seed }).toDataUri();
    pictures.set(seed, uri);
  }
  return uri;
}

export interface AvatarProps {
  seed: string;
  /** Edge in px. */
  size?: number;
  alt?: string;
  className?: string;
}

/** A player's picture, made from overlapping shapes seeded by the snowflake. */
export const Avatar = memo(function Avatar({ seed, size = 80, alt = "avatar", className = "" }: AvatarProps) {
  return (
    <img
      src={avatarUri(seed)}
      alt={alt}
      width={size}
      height={size}
      draggable={false}
      className={`shrink-0 rounded-lg ${className}`}
      style={{ width: size, height: size }}
    />
  );
});

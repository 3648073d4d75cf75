import { createAvatar } from "@dicebear/core";
import * as shapes from "@dicebear/shapes";
import { memo, useEffect, useRef, useState } from "react";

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

// Pictures not yet needed are made while the page is idle, a few at a time, so
// that scrolling finds them ready.
const waiting = new Set<string>();
let idleScheduled = false;

function makeWhileIdle(seed: string) {
  if (pictures.has(seed) || typeof requestIdleCallback === "undefined") return;
  waiting.add(seed);
  if (idleScheduled) return;
  idleScheduled = true;
  const work = (deadline: IdleDeadline) => {
    for (const next of waiting) {
      if (deadline.timeRemaining() < 4) break;
      waiting.delete(next);
      avatarUri(next);
    }
    if (waiting.size > 0) requestIdleCallback(work);
    else idleScheduled = false;
  };
  requestIdleCallback(work);
}

/**
 * Whether the element has come near the screen once. Pictures are made only
 * then, so a list of a thousand players draws at once and scrolls smoothly.
 */
function useSeen<T extends Element>(seed: string) {
  const ref = useRef<T>(null);
  const [seen, setSeen] = useState(pictures.has(seed) || typeof IntersectionObserver === "undefined");
  useEffect(() => {
    const element = ref.current;
    if (seen || !element) return;
    makeWhileIdle(seed);
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) {
          setSeen(true);
          observer.disconnect();
        }
      },
      { rootMargin: "400px" },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, [seen, seed]);
  return [ref, seen] as const;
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
  const [ref, seen] = useSeen<HTMLImageElement>(seed);
  return (
    <img
      ref={ref}
      src={seen ? avatarUri(seed) : undefined}
      alt={alt}
      width={size}
      height={size}
      draggable={false}
      className={`shrink-0 rounded-lg bg-slate-700 ${className}`}
      style={{ width: size, height: size }}
    />
  );
});

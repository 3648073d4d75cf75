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
const onMade = new Map<string, () => void>();
let idleScheduled = false;

// WebKit has no idle callbacks: short slices between frames serve instead.
const whenIdle: (work: (deadline: { timeRemaining(): number }) => void) => void =
  typeof requestIdleCallback === "function"
    ? (work) => requestIdleCallback(work)
    : (work) => {
        setTimeout(() => {
          const end = performance.now() + 8;
          work({ timeRemaining: () => end - performance.now() });
        }, 16);
      };

function makeWhileIdle(seed: string) {
  if (pictures.has(seed)) return;
  waiting.add(seed);
  if (idleScheduled) return;
  idleScheduled = true;
  const work = (deadline: { timeRemaining(): number }) => {
    for (const next of waiting) {
      if (deadline.timeRemaining() < 4) break;
      waiting.delete(next);
      avatarUri(next);
      onMade.get(next)?.();
    }
    if (waiting.size > 0) whenIdle(work);
    else idleScheduled = false;
  };
  whenIdle(work);
}

/**
 * Whether the picture may be drawn: once the element comes near the screen or
 * the picture was made while idle. A list of a thousand players so draws at
 * once and scrolls smoothly.
 */
function useSeen<T extends Element>(seed: string) {
  const ref = useRef<T>(null);
  const [seen, setSeen] = useState(pictures.has(seed) || typeof IntersectionObserver === "undefined");
  useEffect(() => {
    const element = ref.current;
    if (seen || !element) return;
    const show = () => setSeen(true);
    onMade.set(seed, show);
    makeWhileIdle(seed);
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) {
          setSeen(true);
          observer.disconnect();
        }
      },
      // Inside a scrolling list the margin belongs to the list, not the window.
      { root: element.closest("[data-scroll-viewport]"), rootMargin: "400px" },
    );
    observer.observe(element);
    return () => {
      observer.disconnect();
      if (onMade.get(seed) === show) onMade.delete(seed);
    };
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

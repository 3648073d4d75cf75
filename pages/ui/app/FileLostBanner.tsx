import { useLayoutEffect, useRef } from "react";
import { useDatabaseFileLost } from "../../data/fileLost";

/**
 * Across the top of the controller once the database file was taken away under the program:
 * every change from then on is refused, so the operator must know before typing more scores.
 * It takes its height from the screens below (they size themselves by `--view-h`), covering none.
 */
export function FileLostBanner() {
  const message = useDatabaseFileLost((state) => state.message);
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const banner = ref.current;
    if (!banner) return;
    const root = document.documentElement.style;
    const follow = () => root.setProperty("--view-h", `calc(100vh - ${banner.offsetHeight}px)`);
    follow();
    const observer = typeof ResizeObserver === "undefined" ? undefined : new ResizeObserver(follow);
    observer?.observe(banner);
    return () => {
      observer?.disconnect();
      root.removeProperty("--view-h");
    };
  }, [message]);
  if (!message) return null;
  return (
    <div ref={ref} role="alert" className="shrink-0 border-b-2 border-red-400 bg-red-950 px-6 py-3 text-red-50 shadow-lg">
      <p className="font-bold">Changes are no longer saved</p>
      <p className="mt-1 text-sm">{message}</p>
    </div>
  );
}

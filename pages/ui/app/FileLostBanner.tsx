import { useLayoutEffect, useRef } from "react";
import { useDatabaseFileLost } from "../../data/fileLost";
import { useRestartNotice } from "../../data/restart";

/**
 * Across the top of the controller: that the database file was taken away under the program
 * (every change from then on is refused, so the operator must know before typing more scores),
 * and that the screen came back after a fault, with the last score the database confirmed.
 * They take their height from the screens below (which size themselves by `--view-h`), covering none.
 */
export function FileLostBanner() {
  const message = useDatabaseFileLost((state) => state.message);
  const restarted = useRestartNotice((state) => state.message);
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
  }, [message, restarted]);
  if (!message && !restarted) return null;
  return (
    <div ref={ref} className="shrink-0">
      {message && (
        <div role="alert" className="border-b-2 border-red-400 bg-red-950 px-6 py-3 text-red-50 shadow-lg">
          <p className="font-bold">Changes are no longer saved</p>
          <p className="mt-1 text-sm">{message}</p>
        </div>
      )}
      {restarted && (
        <div role="status" data-testid="restart-notice" className="flex items-center gap-4 border-b border-amber-400 bg-amber-950 px-6 py-1 text-amber-50">
          <p className="min-w-0 flex-1 overflow-x-clip text-ellipsis whitespace-nowrap text-sm leading-[1.35]" title={restarted}>
            {restarted}
          </p>
          <button
            type="button"
            aria-label="Dismiss"
            className="shrink-0 rounded px-2 text-amber-200 hover:bg-amber-900 hover:text-white"
            onClick={() => useRestartNotice.setState({ message: null })}
          >
            ×
          </button>
        </div>
      )}
    </div>
  );
}

/**
 * The same news on a display window, small enough not to spoil the board for the audience but
 * plain to the operator: the board stays as it was while nothing more is saved.
 */
export function FileLostMark() {
  const message = useDatabaseFileLost((state) => state.message);
  if (!message) return null;
  return (
    <div
      role="alert"
      data-testid="file-lost-mark"
      title={message}
      className="pointer-events-none fixed right-2 bottom-2 z-50 flex items-center gap-1.5 rounded-full border border-red-300 bg-red-700/90 px-2.5 py-1 text-xs font-bold text-white shadow-lg select-none"
    >
      <span aria-hidden="true">⚠</span>
      Not saving
    </div>
  );
}

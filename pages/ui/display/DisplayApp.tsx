import { useEffect } from "react";
import { followChanges } from "../../data/changes";
import { loadDisplayBoard } from "../../data/displayBoard";
import { listenToHost } from "../../data/window";
import { ErrorBoundary } from "../app/ErrorBoundary";
import { checkWindowRouteOnce } from "../app/windowRoute";
import { ViewDisplay } from "./ViewDisplay";

/** The display page's root: one board, reloaded whole when anything it draws from changed. */
export function DisplayApp() {
  useEffect(checkWindowRouteOnce, []);
  useEffect(() => followChanges(listenToHost, { board: loadDisplayBoard }), []);
  return (
    <ErrorBoundary>
      <ViewDisplay />
    </ErrorBoundary>
  );
}

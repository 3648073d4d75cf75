import { useEffect } from "react";
import { followChanges } from "../../data/changes";
import { listenToHost } from "../../data/window";
import { MainView } from "../main/MainView";
import { ErrorBoundary } from "./ErrorBoundary";
import { checkWindowRouteOnce } from "./windowRoute";

/** The controller page's root: the main view inside the error boundary. Display windows have a page of their own. */
export function App() {
  useEffect(checkWindowRouteOnce, []);
  // Boards reload when any window's command changed scores.
  useEffect(() => followChanges(listenToHost, { lists: false }), []);
  return (
    <ErrorBoundary>
      <div className="h-screen w-screen overflow-hidden bg-black">
        <MainView />
      </div>
    </ErrorBoundary>
  );
}

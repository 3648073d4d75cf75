import { useEffect } from "react";
import { followRestores } from "../../data/dailyBackup";
import { followChanges } from "../../data/changes";
import { followDisplayWindows } from "../../data/displayWindows";
import { followFileLost } from "../../data/fileLost";
import { followScreen, recallScreen, restoreScreen } from "../../data/restart";
import { currentWindow, listenToHost } from "../../data/window";
import { MainView } from "../main/MainView";
import { StartNotices } from "./StartNotices";
import { ErrorBoundary } from "./ErrorBoundary";
import { FileLostBanner } from "./FileLostBanner";
import { checkWindowRouteOnce } from "./windowRoute";

let windowsFollowed = false;

// The controller's window, told by the host: after a crash of the page, back to where it was;
// the venue's remembered display windows open again only with the run's first controller page
// (later ones, after a crash or a controller closed and opened again, find them open).
async function followWindow(): Promise<void> {
  const { state, restarted, first } = await recallScreen();
  followDisplayWindows(listenToHost, { reopen: first });
  if (restarted) await restoreScreen(state);
  followScreen(restarted ? state : null);
}

/** The controller page's root: the main view inside the error boundary. Display windows have a page of their own. */
export function App() {
  useEffect(checkWindowRouteOnce, []);
  // Boards reload when any window's command changed scores.
  useEffect(() => followChanges(listenToHost, { lists: false }), []);
  useEffect(() => followFileLost(listenToHost), []);
  // The controller keeps the venue's display windows across restarts, and its screen across a
  // crash of its page; once per page.
  useEffect(() => {
    if (windowsFollowed || currentWindow().label !== "main") return;
    windowsFollowed = true;
    void followWindow();
  }, []);
  // A restore replaced the database under every window: each shows it afresh.
  useEffect(() => followRestores(listenToHost), []);
  return (
    <ErrorBoundary>
      <div className="flex h-screen w-screen flex-col overflow-hidden bg-black">
        <FileLostBanner />
        <StartNotices />
        <div className="min-h-0 flex-1">
          <MainView />
        </div>
      </div>
    </ErrorBoundary>
  );
}

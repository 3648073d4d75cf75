import { useEffect } from "react";
import { Route, Switch } from "wouter";
import { followChanges } from "../../data/changes";
import { DISPLAY_LABEL_PREFIX } from "../../data/displayGame";
import { followFileLost } from "../../data/fileLost";
import { followDisplayWindows } from "../../data/displayWindows";
import { currentWindow, listenToHost } from "../../data/window";
import { ViewDisplay } from "../display/ViewDisplay";
import { MainView } from "../main/MainView";
import { ErrorBoundary } from "./ErrorBoundary";
import { FileLostBanner } from "./FileLostBanner";
import { checkWindowRoute, DISPLAY_PATH } from "./windowRoute";

let routeChecked = false;
let windowsFollowed = false;

/** The controller page's root: the two routes inside the error boundary. */
export function App() {
  useEffect(() => {
    if (routeChecked) return;
    routeChecked = true;
    void checkWindowRoute();
  }, []);
  // Boards reload when any window's command changed scores; display windows, which
  // write nothing themselves, also reload the lists their boards draw from.
  useEffect(() => followChanges(listenToHost, { lists: currentWindow().label.startsWith(DISPLAY_LABEL_PREFIX) }), []);
  useEffect(() => followFileLost(listenToHost), []);
  // The controller keeps the venue's display windows across restarts; once per page.
  useEffect(() => {
    if (windowsFollowed || currentWindow().label !== "main") return;
    windowsFollowed = true;
    followDisplayWindows(listenToHost);
  }, []);
  return (
    <ErrorBoundary>
      <Switch>
        <Route path={DISPLAY_PATH} component={ViewDisplay} />
        <Route>
          <div className="h-screen w-screen overflow-hidden bg-black">
            <FileLostBanner />
            <MainView />
          </div>
        </Route>
      </Switch>
    </ErrorBoundary>
  );
}

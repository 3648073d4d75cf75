import { useEffect } from "react";
import { Route, Switch } from "wouter";
import { MainView } from "../main/MainView";
import { ErrorBoundary } from "./ErrorBoundary";
import { checkWindowRoute, DISPLAY_PATH } from "./windowRoute";

// Until the display view arrives, display windows show a plain black screen.
function DisplayScreen() {
  return <div className="h-screen w-screen bg-black" />;
}

let routeChecked = false;

/** The controller page's root: the two routes inside the error boundary. */
export function App() {
  useEffect(() => {
    if (routeChecked) return;
    routeChecked = true;
    void checkWindowRoute();
  }, []);
  return (
    <ErrorBoundary>
      <Switch>
        <Route path={DISPLAY_PATH} component={DisplayScreen} />
        <Route>
          <div className="h-screen w-screen overflow-hidden bg-black">
            <MainView />
          </div>
        </Route>
      </Switch>
    </ErrorBoundary>
  );
}

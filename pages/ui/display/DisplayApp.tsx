import { useEffect } from "react";
import { followChanges } from "../../data/changes";
import { followRestores } from "../../data/dailyBackup";
import { reloadShownGames } from "../../data/displayBoard";
import { followFileLost } from "../../data/fileLost";
import { listenToHost } from "../../data/window";
import { ErrorBoundary } from "../app/ErrorBoundary";
import { FileLostMark } from "../app/FileLostBanner";
import { checkWindowRouteOnce } from "../app/windowRoute";
import { ViewDisplay } from "./ViewDisplay";

/** The display page's root: one board, reloaded when anything it draws from changed. */
export function DisplayApp() {
  useEffect(checkWindowRouteOnce, []);
  useEffect(() => followChanges(listenToHost, { lists: false, games: reloadShownGames }), []);
  // A restore replaced the database: the board shows it afresh.
  useEffect(() => followRestores(listenToHost), []);
  // The database file taken away under the program: the board says so in a corner.
  useEffect(() => followFileLost(listenToHost), []);
  return (
    <ErrorBoundary>
      <ViewDisplay />
      <FileLostMark />
    </ErrorBoundary>
  );
}

import { StrictMode, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import "../styles.css";
import { startDatabase } from "../data/gateway";
import { databaseFilePath } from "../data/location";
import { StartFailure } from "./app/StartFailure";

/**
 * Starts a page that works on the database: nothing draws until the database is
 * there; a failed load (already logged) is shown with what the operator can do.
 * `drawn` runs once the page is handed its first screen.
 */
export function startPage(app: () => ReactNode, drawn?: () => void): void {
  const run = async () => {
    const root = createRoot(document.getElementById("root")!);
    try {
      await startDatabase();
    } catch (failure) {
      root.render(<StartFailure failure={failure} path={await databaseFilePath()} />);
      return;
    }
    root.render(<StrictMode>{app()}</StrictMode>);
    drawn?.();
  };
  run().catch(() => {});
}

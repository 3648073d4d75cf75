import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../styles.css";
import { dailyBackup } from "../data/dailyBackup";
import { startDatabase } from "../data/gateway";
import { databaseFilePath } from "../data/location";
import { currentWindow } from "../data/window";
import { App } from "./app/App";
import { StartFailure } from "./app/StartFailure";

async function main() {
  const root = createRoot(document.getElementById("root")!);
  // Nothing else draws until the database is there; a failed load (already
  // logged) is shown with what the operator can do about it.
  try {
    await startDatabase();
  } catch (failure) {
    root.render(<StartFailure failure={failure} path={await databaseFilePath()} />);
    return;
  }
  root.render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
  // The day's first start of the controller leaves a copy in the backups folder (the host copies
  // at low priority, beside the first screen being drawn).
  if (currentWindow().label === "main") {
    dailyBackup().catch((failure) => console.error("The daily backup failed:", failure));
  }
}

main().catch(() => {});

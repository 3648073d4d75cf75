import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../styles.css";
import { startDatabase } from "../data/gateway";
import { databaseFilePath } from "../data/location";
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
}

main().catch(() => {});

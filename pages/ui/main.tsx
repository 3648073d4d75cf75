import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../styles.css";
import { startDatabase } from "../data/gateway";
import { App } from "./app/App";

async function main() {
  // Nothing draws until the database is there; a failed load has been logged
  // and leaves the page blank.
  await startDatabase();
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

main().catch(() => {});

import { dailyBackup } from "../data/dailyBackup";
import { currentWindow } from "../data/window";
import { App } from "./app/App";
import { startPage } from "./start";

// The day's first start of the controller leaves a copy in the backups folder, asked for once the
// first screen is up (the host copies at low priority): the copy reads the whole file.
const BACKUP_AFTER_MS = 1500;

startPage(
  () => <App />,
  () => {
    if (currentWindow().label !== "main") return;
    setTimeout(() => dailyBackup().catch((failure) => console.error("The daily backup failed:", failure)), BACKUP_AFTER_MS);
  },
);

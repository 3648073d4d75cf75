import { dailyBackup } from "../data/dailyBackup";
import { followNetwork } from "../data/network";
import { currentWindow } from "../data/window";
import { App } from "./app/App";
import { startPage } from "./start";

startPage(
  () => <App />,
  () => {
    // The day's first start of the controller leaves a copy in the backups folder (the host copies
    // at low priority, beside the first screen being drawn).
    if (currentWindow().label !== "main") return;
    dailyBackup().catch((failure) => console.error("The daily backup failed:", failure));
    // Boards on the network come back on as the operator left them, and the header says so.
    followNetwork();
  },
);

import { currentWindow } from "../../data/window";

export const DISPLAY_PATH = "/display";

/**
 * Display windows open straight at the display page (served for "/display");
 * one that finds itself on the controller's page moves there (a full page load).
 */
export async function checkWindowRoute(go: (path: string) => void = (path) => window.location.assign(path)): Promise<void> {
  try {
    const { label } = currentWindow();
    const pathname = window.location.pathname;
    console.log("App mounted - Window label:", label);
    console.log("Current pathname:", pathname);
    const isDisplay = label.startsWith("display-");
    if (isDisplay && pathname !== DISPLAY_PATH) {
      console.log("Redirecting to /display for display window");
      go(DISPLAY_PATH);
    } else if (isDisplay) {
      console.log("Already on display route for display window");
    } else {
      console.log("Main window - showing main content");
    }
  } catch (failure) {
    console.error("Error checking window type:", failure);
  }
}

let checked = false;

/** Runs the check once per page load, however often the root's effects run. */
export function checkWindowRouteOnce(): void {
  if (checked) return;
  checked = true;
  void checkWindowRoute();
}

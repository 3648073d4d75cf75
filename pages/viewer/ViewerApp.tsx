import { FullScreenViewer } from "./FullScreenViewer";

/** The viewer page: no database, no routes, just the full-screen placeholder. */
export function ViewerApp() {
  return (
    <div data-theme="darkTheme" className="flex h-full w-full items-center justify-center bg-neutral-950 text-white select-none">
      <FullScreenViewer isFullScreen />
    </div>
  );
}

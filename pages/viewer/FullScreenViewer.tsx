import { useEffect, useState, type ReactNode } from "react";
import { currentWindow } from "../shell";

export interface FullScreenViewerProps {
  children?: ReactNode;
  isFullScreen: boolean;
  actionHandler?: (action: string) => void;
}

const ignore = () => {};

/** Puts the window into full screen and fills it with a blue area. */
export function FullScreenViewer({ children, isFullScreen, actionHandler = ignore }: FullScreenViewerProps) {
  const [applied, setApplied] = useState(false);

  useEffect(() => {
    // Window calls are fire and forget: a failure changes nothing on the page.
    if (isFullScreen && !applied) {
      currentWindow().setFullscreen(true).catch(ignore);
      setApplied(true);
    } else if (!isFullScreen && applied) {
      currentWindow().setFullscreen(false).catch(ignore);
      setApplied(false);
    }
  }, [isFullScreen, applied]);

  if (!isFullScreen) return null;
  return (
    <div id="fullScreenViewer" className="fixed top-0 left-0" onClick={() => actionHandler("closeFullScreen")}>
      <div className="h-screen w-screen bg-blue-700">
        {children}
        <h1 className="text-4xl font-bold">HELLO WORLD</h1>
      </div>
    </div>
  );
}

import { AllSidesIcon, EnterFullScreenIcon, OpenInNewWindowIcon } from "@radix-ui/react-icons";
import { useState, type ComponentType } from "react";
import { enterFullScreen, isAlreadyOpen, openDisplayWindow } from "../../data/display";
import { useExperienceStore } from "../../data/experience";
import { HighScoreTable } from "./HighScoreTable";

export interface DisplayPreviewProps {
  /** Snowflake of the game. */
  game: string;
  /** Height of the preview in pixels; it is 1.5 times as wide. */
  height: number;
}

function PreviewButton({ label, icon: Icon, onClick }: { label: string; icon: ComponentType; onClick(): void }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      onClick={onClick}
      className="flex h-7 w-7 cursor-pointer items-center justify-center rounded-md bg-slate-900/80 text-white hover:bg-slate-700 focus-visible:outline-2 focus-visible:outline-sky-400"
    >
      <Icon />
    </button>
  );
}

/** Height of the bar under the board that holds the buttons, in pixels. */
export const PREVIEW_BAR = 36;

/** The game's board drawn small, with the ways to show it large in a bar beneath it. */
export function DisplayPreview({ game, height }: DisplayPreviewProps) {
  const setExpModal = useExperienceStore((s) => s.setExpModal);
  const [notice, setNotice] = useState("");

  const fullScreen = async () => {
    setExpModal("displayTable");
    try {
      await enterFullScreen();
    } catch (failure) {
      console.error("Failed to toggle fullscreen:", failure);
    }
  };

  const newWindow = async () => {
    console.log("Creating display window for game:", game);
    setNotice("");
    try {
      await openDisplayWindow(game);
      console.log("Display window created successfully");
    } catch (failure) {
      console.error("Failed to open display window:", failure);
      // The host brought that window to the front; say why no new one came.
      if (isAlreadyOpen(failure)) setNotice("A display window for this game is already open");
    }
  };

  return (
    <div
      className="flex flex-col overflow-hidden rounded-xl bg-black shadow-lg ring-1 ring-slate-700"
      style={{ height, width: height * 1.5 }}
      data-testid="display-preview"
    >
      {/* The buttons sit below the board, so that they cover no score. */}
      <div className="min-h-0 flex-1">
        <HighScoreTable key={game} game={game} fetchIntervalSeconds={60} preview />
      </div>
      <div className="flex shrink-0 items-center gap-1 px-2" style={{ height: PREVIEW_BAR }}>
        <p role="status" className="min-w-0 flex-1 truncate text-xs text-amber-300" title={notice || undefined}>
          {notice}
        </p>
        <div className="flex gap-1 opacity-50 transition-opacity duration-200 hover:opacity-100 focus-within:opacity-100">
          <PreviewButton label="Full screen" icon={EnterFullScreenIcon} onClick={fullScreen} />
          <PreviewButton label="New display window" icon={OpenInNewWindowIcon} onClick={newWindow} />
          <PreviewButton label="Preview" icon={AllSidesIcon} onClick={() => setExpModal("displayTable")} />
        </div>
      </div>
    </div>
  );
}

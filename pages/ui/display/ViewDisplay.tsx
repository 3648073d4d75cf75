import { useEffect, useRef, useState } from "react";
import { isFullScreen, setFullScreen } from "../../data/display";
import { loadDisplayBoard } from "../../data/displayBoard";
import { chooseDisplayGame, gameFromQuery } from "../../data/displayGame";
import { useExperienceStore } from "../../data/experience";
import { useGameStore } from "../../data/games";
import { currentWindow } from "../../data/window";
import { HighScoreTable } from "./HighScoreTable";

/** How long the pointer may rest over a full-screen board before it hides. */
export const POINTER_IDLE_MS = 3000;

// Follows the window's full-screen state, whoever changed it (F11, a double-click, the window manager).
function useFullScreenState(): [boolean, (flag: boolean) => void] {
  const [full, setFull] = useState(false);
  useEffect(() => {
    let live = true;
    const check = () =>
      void isFullScreen().then(
        (flag) => live && setFull(flag),
        () => {},
      );
    check();
    // The window's state settles a little after its size changes.
    let later: ReturnType<typeof setTimeout> | undefined;
    const onResize = () => {
      check();
      clearTimeout(later);
      later = setTimeout(check, 250);
    };
    window.addEventListener("resize", onResize);
    return () => {
      live = false;
      clearTimeout(later);
      window.removeEventListener("resize", onResize);
    };
  }, []);
  const change = (flag: boolean) => {
    setFull(flag);
    setFullScreen(flag).catch((failure) => console.error("Failed to toggle fullscreen:", failure));
  };
  return [full, change];
}

// Hides the pointer over the board after it has rested a while in full screen.
function useIdlePointer(active: boolean): boolean {
  const [idle, setIdle] = useState(false);
  useEffect(() => {
    if (!active) {
      setIdle(false);
      return;
    }
    let timer = setTimeout(() => setIdle(true), POINTER_IDLE_MS);
    const moved = () => {
      setIdle(false);
      clearTimeout(timer);
      timer = setTimeout(() => setIdle(true), POINTER_IDLE_MS);
    };
    window.addEventListener("mousemove", moved);
    return () => {
      clearTimeout(timer);
      window.removeEventListener("mousemove", moved);
    };
  }, [active]);
  return idle;
}

/** The screen of a display window: which game it shows, then the game's board filling the window. */
export function ViewDisplay() {
  const experience = useExperienceStore((s) => s.experience);
  const selected = "game" in experience.selected ? experience.selected.game : undefined;
  // Known before the board is made: the board keeps refreshing the game it was made with.
  const [fromUrl] = useState(() => gameFromQuery(window.location.search));
  const [game] = useState(() =>
    chooseDisplayGame({ query: fromUrl, label: currentWindow().label, selected: selected?.snowflake }),
  );
  const [fullScreen, changeFullScreen] = useFullScreenState();
  const pointerIdle = useIdlePointer(fullScreen);
  const fullRef = useRef(fullScreen);
  fullRef.current = fullScreen;
  const gameName = useGameStore((s) => (game ? s.games.find((g) => g.snowflake === game)?.name : undefined));
  // Values of the game that could not be read: drawn with their fallbacks, and named in the text block.
  const damaged = useGameStore((s) => (game ? s.games.find((g) => g.snowflake === game)?.damaged : undefined));

  // The window list tells boards apart by their game, and follows a rename.
  useEffect(() => {
    document.title = gameName ? `${gameName} — Scorinda` : "Scorinda Display";
  }, [gameName]);

  // In full screen the board alone fills the window, however full screen was asked for (F11, a
  // double-click, the window manager): no block above it, no scrolling, every row in sight.
  useEffect(() => {
    document.documentElement.style.overflow = fullScreen ? "hidden" : "";
    window.scrollTo(0, 0);
  }, [fullScreen]);

  useEffect(() => {
    if (fromUrl) console.log("Game from URL parameter:", fromUrl);
    // This page holds its game and nothing else; the board loads its own rows.
    if (game) void loadDisplayBoard(game);
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape" && fullRef.current) changeFullScreen(false);
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  console.log("ViewDisplay rendering with game:", game);
  console.log("ViewDisplay - experience:", experience);
  console.log("ViewDisplay - selected game:", selected);
  console.log("ViewDisplay - game from URL:", fromUrl);

  // The window holds the text block (when not full screen) and the board below it, which takes
  // the rest: every row whole in the window, nothing to scroll.
  return (
    <div className="flex h-screen w-full flex-col overflow-hidden bg-black text-white">
      {!fullScreen && (
        <div className="shrink-0 p-4" data-testid="display-info">
          <h1 className="text-2xl font-bold">Display Window</h1>
          <p>Game: {game ?? "No game selected"}</p>
          <p>Window loaded successfully!</p>
          {fromUrl && <p>Game loaded from URL parameter: {fromUrl}</p>}
          {damaged && damaged.length > 0 && (
            <p className="text-amber-300" data-testid="display-damaged">
              Damaged data, drawn with defaults: {damaged.map((d) => `${d.label}: ${d.problem}`).join("; ")}
            </p>
          )}
        </div>
      )}
      <div
        data-testid="display-board"
        className="min-h-0 flex-1 overflow-hidden"
        onDoubleClick={() => changeFullScreen(!fullRef.current)}
        style={{ cursor: fullScreen && pointerIdle ? "none" : undefined }}
      >
        {/* Later changes reach it through the host's change events (see DisplayApp). */}
        <HighScoreTable game={game} fetchIntervalSeconds={5} isFullScreen fill />
      </div>
    </div>
  );
}

import { lazy, Suspense, useEffect } from "react";
import { useExperienceStore } from "../../data/experience";
import { ModalManager, preloadDialogs } from "../forms/ModalManager";
import { GamesList } from "../lists/GamesList";
import { Header, preloadOptionsMenu } from "./Header";
import { NavigationBar } from "./NavigationBar";

// Backups, imports and exports (and the CSV reader) load only when the operator opens them.
const DataScreen = lazy(() => import("../transfer/DataScreen"));

// The games list is the first screen and comes with the page; the others are fetched from the
// page table the first time they are opened, so the start waits for none of their code.
const screens = {
  players: () => import("../lists/PlayersList"),
  rosters: () => import("../lists/RostersList"),
  game: () => import("../views/GameView"),
  player: () => import("../views/PlayerView"),
  roster: () => import("../views/RosterView"),
};
const PlayersList = lazy(() => screens.players().then((m) => ({ default: m.PlayersList })));
const RostersList = lazy(() => screens.rosters().then((m) => ({ default: m.RostersList })));
const GameView = lazy(() => screens.game().then((m) => ({ default: m.GameView })));
const PlayerView = lazy(() => screens.player().then((m) => ({ default: m.PlayerView })));
const RosterView = lazy(() => screens.roster().then((m) => ({ default: m.RosterView })));

// Fetched once the first screen is up, so that later screens and dialogs open without a wait.
const PRELOAD_AFTER_MS = 1500;
function usePreloadedScreens() {
  useEffect(() => {
    const timer = setTimeout(() => {
      for (const load of Object.values(screens)) void load();
      void preloadDialogs();
      void preloadOptionsMenu();
    }, PRELOAD_AFTER_MS);
    return () => clearTimeout(timer);
  }, []);
}

function Screen({ view }: { view: string }) {
  switch (view) {
    case "data":
      return <DataScreen />;
    case "players":
      return <PlayersList />;
    case "rosters":
      return <RostersList />;
    case "game":
      return <GameView />;
    case "player":
      return <PlayerView />;
    case "roster":
      return <RosterView />;
    default:
      return <GamesList />;
  }
}

function Content({ view }: { view: string }) {
  return (
    <Suspense fallback={<p className="text-lg text-slate-300">Loading...</p>}>
      <Screen view={view} />
    </Suspense>
  );
}

/** The whole controller screen: header, rail, the chosen screen and the dialog. */
export function MainView() {
  const view = useExperienceStore((state) => state.experience.view);
  const modal = useExperienceStore((state) => state.experience.modal);
  usePreloadedScreens();
  return (
    <div className="flex h-full w-full flex-col bg-slate-950 text-white">
      <Header />
      <div className="flex">
        <NavigationBar view={view} />
        <main className="flex h-[calc(var(--view-h)-80px)] w-[calc(100vw-80px)] items-center justify-center overflow-hidden">
          <Content view={view} />
        </main>
      </div>
      <ModalManager selectedModal={modal} isOpen={modal !== "none"} />
    </div>
  );
}

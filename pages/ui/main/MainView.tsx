import { lazy, Suspense } from "react";
import { useExperienceStore } from "../../data/experience";
import { ModalManager } from "../forms/ModalManager";
import { GamesList } from "../lists/GamesList";
import { PlayersList } from "../lists/PlayersList";
import { RostersList } from "../lists/RostersList";
import { GameView } from "../views/GameView";
import { PlayerView } from "../views/PlayerView";
import { RosterView } from "../views/RosterView";
import { Header } from "./Header";
import { NavigationBar } from "./NavigationBar";

// Backups, imports and exports (and the CSV reader) load when the operator first opens them.
const DataScreen = lazy(() => import("../transfer/DataScreen"));

function Content({ view }: { view: string }) {
  switch (view) {
    case "data":
      return (
        <Suspense fallback={null}>
          <DataScreen />
        </Suspense>
      );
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

/** The whole controller screen: header, rail, the chosen screen and the dialog. */
export function MainView() {
  const view = useExperienceStore((state) => state.experience.view);
  const modal = useExperienceStore((state) => state.experience.modal);
  return (
    <div className="flex h-full w-full flex-col bg-slate-950 text-white">
      <Header />
      <div className="flex">
        <NavigationBar view={view} />
        <main className="flex h-[calc(100vh-80px)] w-[calc(100vw-80px)] items-center justify-center overflow-hidden">
          <Content view={view} />
        </main>
      </div>
      <ModalManager selectedModal={modal} isOpen={modal !== "none"} />
    </div>
  );
}

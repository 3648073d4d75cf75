import type { ReactNode } from "react";
import { SelectedGameTable } from "../display/SelectedGameTable";
import { GameForm } from "./GameForm";
import { PlayerForm } from "./PlayerForm";
import { RosterForm } from "./RosterForm";

/** The dialog's content for a modal name; nothing for "none" and unknown names. */
export function modalContent(modal: string, again: () => void): ReactNode {
  switch (modal) {
    case "newGame":
      return <GameForm action="new" />;
    case "editGame":
      return <GameForm action="edit" onSuccess={again} />;
    case "deleteGame":
      return <GameForm action="delete" onSuccess={again} />;
    case "newPlayer":
      return <PlayerForm action="new" onSuccess={again} />;
    case "editPlayer":
      return <PlayerForm action="edit" onSuccess={again} />;
    case "deletePlayer":
      return <PlayerForm action="delete" onSuccess={again} />;
    case "newRoster":
      return <RosterForm action="new" onSuccess={again} />;
    case "editRoster":
      return <RosterForm action="edit" onSuccess={again} />;
    case "deleteRoster":
      return <RosterForm action="delete" onSuccess={again} />;
    case "displayTable":
      return <SelectedGameTable />;
    default:
      return null;
  }
}

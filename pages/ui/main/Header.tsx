import * as Menubar from "@radix-ui/react-menubar";
import * as Separator from "@radix-ui/react-separator";
import { GlobeIcon, HamburgerMenuIcon, Pencil1Icon, TrashIcon } from "@radix-ui/react-icons";
import { lazy, Suspense, useState } from "react";
import { closeSelection, firstSelected, RECORD_MODALS, recordKind, useExperienceStore } from "../../data/experience";
import { mayLeaveEditor } from "../../data/unsaved";
import { DamagedMark } from "../widgets/DamagedMark";
import { IconButton } from "./IconButton";

export const BANNER = "SCORINDA • High Scores Made Easy!";

// Opened rarely: its code loads when it is.
const NetworkDialog = lazy(() => import("./NetworkDialog"));

const itemClass =
  "flex cursor-pointer select-none items-center gap-2 rounded-md px-3 py-2 text-white outline-none data-[highlighted]:bg-slate-600";

/** The top bar: the selected record's name (or the banner), its menu and the way back. */
export function Header() {
  const selected = useExperienceStore((state) => state.experience.selected);
  const record = firstSelected(selected);
  const kind = recordKind(record);
  const title = record && record.name ? record.name : BANNER;
  const [network, setNetwork] = useState(false);

  // Renaming or deleting the game leaves its editor's changes behind: ask first, as leaving does.
  const openModal = (which: "edit" | "delete") => {
    if (kind === "null" || !mayLeaveEditor()) return;
    useExperienceStore.getState().setExpModal(RECORD_MODALS[kind][which]);
  };
  const back = () => {
    if (!mayLeaveEditor()) return;
    const { setExpView, setExpModal, setExpSelected } = useExperienceStore.getState();
    closeSelection(record, setExpView, setExpModal, setExpSelected);
  };

  return (
    <header className="flex h-20 w-full shrink-0 items-center gap-3 border-b border-slate-700 bg-slate-900 pr-4 text-white">
      <div className="w-20 shrink-0" />
      <h1 title={title} className="min-w-0 flex-1 overflow-clip text-ellipsis whitespace-nowrap leading-[1.35] text-3xl font-bold tracking-wide">{title}</h1>
      {record && kind !== "null" && <DamagedMark kind={kind} record={record} />}
      <Menubar.Root className="flex">
            <Menubar.Menu>
              <Menubar.Trigger className="flex cursor-pointer items-center gap-2 rounded-md px-3 py-2 text-slate-100 outline-none hover:bg-slate-700 data-[state=open]:bg-slate-700 focus-visible:outline-2 focus-visible:outline-sky-400">
                <HamburgerMenuIcon aria-hidden />
                Options
              </Menubar.Trigger>
              <Menubar.Portal>
                <Menubar.Content
                  align="end"
                  sideOffset={6}
                  className="z-40 min-w-36 rounded-lg border border-slate-600 bg-slate-800 p-1 shadow-xl"
                >
                  {record && (
                    <>
                      <Menubar.Item className={itemClass} onSelect={() => openModal("edit")}>
                        <Pencil1Icon aria-hidden />
                        Edit
                      </Menubar.Item>
                      <Menubar.Item className={itemClass} onSelect={() => openModal("delete")}>
                        <TrashIcon aria-hidden />
                        Delete
                      </Menubar.Item>
                    </>
                  )}
                  <Menubar.Item className={itemClass} onSelect={() => setNetwork(true)}>
                    <GlobeIcon aria-hidden />
                    Boards on the network…
                  </Menubar.Item>
                </Menubar.Content>
              </Menubar.Portal>
            </Menubar.Menu>
          </Menubar.Root>
      {network && (
        <Suspense fallback={null}>
          <NetworkDialog
            game={kind === "game" && record ? { snowflake: (record as { snowflake: string }).snowflake, name: record.name ?? "" } : undefined}
            onClose={() => setNetwork(false)}
          />
        </Suspense>
      )}
      {record && (
        <>
          <Separator.Root decorative orientation="vertical" className="h-10 w-px bg-slate-600" />
          <IconButton uiIcon="back" clickHandler={back} />
        </>
      )}
    </header>
  );
}

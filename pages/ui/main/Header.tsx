import * as Separator from "@radix-ui/react-separator";
import { lazy, Suspense, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { closeSelection, firstSelected, RECORD_MODALS, recordKind, useExperienceStore } from "../../data/experience";
import { mayLeaveEditor } from "../../data/unsaved";
import { DamagedMark } from "../widgets/DamagedMark";
import { IconButton } from "./IconButton";
import { NetworkLine } from "./NetworkLine";
import type { OptionsMenuProps } from "./OptionsMenu";
import { OPTIONS_TRIGGER, OptionsLabel } from "./optionsTrigger";

export const BANNER = "SCORINDA • High Scores Made Easy!";

// Opened rarely: its code loads when it is.
const NetworkDialog = lazy(() => import("./NetworkDialog"));

// The Options menu's code (the menus' positioning and focus handling) is not needed to draw the
// first screen: a button that looks the same stands in until it has come, with the later screens'
// code, or at once when the operator reaches for the button; the menu then opens as it arrives.
type MenuModule = typeof import("./OptionsMenu");
let menu: MenuModule | undefined;
let loadingMenu: Promise<MenuModule> | undefined;
let menuArrived!: (module: MenuModule) => void;
const arrived = new Promise<MenuModule>((resolve) => (menuArrived = resolve));

/** Fetches the Options menu's code, once. */
export function preloadOptionsMenu(): Promise<MenuModule> {
  loadingMenu ??= import("./OptionsMenu").then((module) => {
    menu = module;
    menuArrived(module);
    return module;
  });
  return loadingMenu;
}

const OPENING_KEYS = new Set(["Enter", " ", "ArrowDown"]);

function Options(props: Omit<OptionsMenuProps, "openAtOnce">) {
  const [Menu, setMenu] = useState(() => menu?.OptionsMenu);
  const [asked, setAsked] = useState(false);
  const focused = useRef(false);
  const trigger = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (Menu) return;
    let live = true;
    void arrived.then((module) => live && setMenu(() => module.OptionsMenu));
    return () => {
      live = false;
    };
  }, [Menu]);
  // The button the operator had reached with Tab keeps the focus when the menu takes its place.
  useEffect(() => {
    if (Menu && focused.current && !asked) trigger.current?.focus();
  }, [Menu, asked]);
  const ask = () => {
    setAsked(true);
    void preloadOptionsMenu();
  };
  if (Menu) return <Menu {...props} openAtOnce={asked} trigger={trigger} />;
  return (
    <div role="menubar" className="flex">
      <button
        type="button"
        role="menuitem"
        aria-haspopup="menu"
        aria-expanded={false}
        className={OPTIONS_TRIGGER}
        onPointerDown={(event) => event.button === 0 && ask()}
        onClick={ask}
        onKeyDown={(event: KeyboardEvent) => {
          if (!OPENING_KEYS.has(event.key)) return;
          event.preventDefault();
          ask();
        }}
        onFocus={() => (focused.current = true)}
        onBlur={() => (focused.current = false)}
      >
        <OptionsLabel />
      </button>
    </div>
  );
}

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
      <h1 title={title} className="min-w-0 flex-1 overflow-x-clip text-ellipsis whitespace-nowrap leading-[1.35] text-3xl font-bold tracking-wide">{title}</h1>
      {record && kind !== "null" && <DamagedMark kind={kind} record={record} />}
      <NetworkLine onOpen={() => setNetwork(true)} />
      <Options
        record={Boolean(record)}
        onEdit={() => openModal("edit")}
        onDelete={() => openModal("delete")}
        onNetwork={() => setNetwork(true)}
      />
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

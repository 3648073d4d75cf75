import * as Menubar from "@radix-ui/react-menubar";
import { GlobeIcon, Pencil1Icon, TrashIcon } from "@radix-ui/react-icons";
import type { Ref } from "react";
import { OPTIONS_TRIGGER, OptionsLabel } from "./optionsTrigger";

const itemClass =
  "flex cursor-pointer select-none items-center gap-2 rounded-md px-3 py-2 text-white outline-none data-[highlighted]:bg-slate-600";

export interface OptionsMenuProps {
  /** Whether a record is shown: its Edit and Delete come first. */
  record: boolean;
  /** Opened as it mounts: the operator asked for it before its code had come. */
  openAtOnce: boolean;
  onEdit: () => void;
  onDelete: () => void;
  onNetwork: () => void;
  /** The Options button, for the header to give it the focus. */
  trigger?: Ref<HTMLButtonElement>;
}

/** The header's Options menu. */
export function OptionsMenu({ record, openAtOnce, onEdit, onDelete, onNetwork, trigger }: OptionsMenuProps) {
  return (
    <Menubar.Root className="flex" defaultValue={openAtOnce ? "options" : undefined}>
      <Menubar.Menu value="options">
        <Menubar.Trigger ref={trigger} className={OPTIONS_TRIGGER}>
          <OptionsLabel />
        </Menubar.Trigger>
        <Menubar.Portal>
          <Menubar.Content align="end" sideOffset={6} className="z-40 min-w-36 rounded-lg border border-slate-600 bg-slate-800 p-1 shadow-xl">
            {record && (
              <>
                <Menubar.Item className={itemClass} onSelect={onEdit}>
                  <Pencil1Icon aria-hidden />
                  Edit
                </Menubar.Item>
                <Menubar.Item className={itemClass} onSelect={onDelete}>
                  <TrashIcon aria-hidden />
                  Delete
                </Menubar.Item>
              </>
            )}
            <Menubar.Item className={itemClass} onSelect={onNetwork}>
              <GlobeIcon aria-hidden />
              Boards on the network…
            </Menubar.Item>
          </Menubar.Content>
        </Menubar.Portal>
      </Menubar.Menu>
    </Menubar.Root>
  );
}

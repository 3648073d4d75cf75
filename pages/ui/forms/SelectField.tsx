import * as Select from "@radix-ui/react-select";
import { ChevronDownIcon, ChevronUpIcon, PlusCircledIcon } from "@radix-ui/react-icons";
import { useEffect, useState } from "react";
import { Avatar } from "../lists/Avatar";

export interface Selection {
  label: string;
  value: string;
  data?: { snowflake?: string };
}

export interface SelectFieldProps {
  selections?: Selection[];
  defaultValue?: string;
  handleSelect?: (value: string) => void;
  selectPlaceholder?: string;
  /** Back to the placeholder after each choice (pick-and-add lists). */
  resetOnSelect?: boolean;
  /** Extra classes of the button, e.g. its width and height. */
  moreClasses?: string;
}

/** A pill-shaped drop-down; options of players show their avatar. */
export function SelectField({
  selections,
  defaultValue,
  handleSelect = () => {},
  selectPlaceholder,
  resetOnSelect = false,
  moreClasses = "",
}: SelectFieldProps) {
  const [shown, setShown] = useState(defaultValue ?? "");
  // The parent owns the value: new options or a new default put it back.
  useEffect(() => {
    if (selections !== undefined || defaultValue !== undefined) setShown(defaultValue ?? "");
  }, [selections, defaultValue]);

  const choose = (value: string) => {
    handleSelect(value);
    setShown(resetOnSelect ? "" : value);
  };

  return (
    <Select.Root value={shown} onValueChange={choose}>
      <Select.Trigger
        aria-label="items"
        className={`inline-flex min-w-48 cursor-pointer items-center justify-between gap-2 rounded-full border border-slate-600 bg-slate-900 px-4 py-2 text-left text-white hover:border-slate-400 focus:border-sky-400 focus:outline-none data-[placeholder]:text-slate-400 ${moreClasses}`}
      >
        <Select.Value placeholder={selectPlaceholder} />
        <Select.Icon className="text-slate-300">{resetOnSelect ? <PlusCircledIcon /> : <ChevronDownIcon />}</Select.Icon>
      </Select.Trigger>
      <Select.Portal>
        <Select.Content
          position="popper"
          sideOffset={4}
          className="z-50 max-h-[var(--radix-select-content-available-height)] min-w-[var(--radix-select-trigger-width)] overflow-hidden rounded-xl border border-slate-600 bg-slate-800 text-white shadow-xl"
        >
          <Select.ScrollUpButton className="flex h-[25px] items-center justify-center text-slate-300">
            <ChevronUpIcon />
          </Select.ScrollUpButton>
          <Select.Viewport className="p-1">
            {(selections ?? []).map((selection) => (
              <Select.Item
                key={selection.value}
                value={selection.value}
                className="relative flex cursor-pointer select-none items-center gap-2 rounded-md py-1.5 pr-4 pl-6 outline-none data-[highlighted]:bg-slate-600"
              >
                <Select.ItemIndicator className="absolute left-2">•</Select.ItemIndicator>
                {selection.data?.snowflake && <Avatar seed={selection.data.snowflake} size={20} alt={selection.label} className="rounded" />}
                <Select.ItemText>{selection.label}</Select.ItemText>
              </Select.Item>
            ))}
          </Select.Viewport>
          <Select.ScrollDownButton className="flex h-[25px] items-center justify-center text-slate-300">
            <ChevronDownIcon />
          </Select.ScrollDownButton>
        </Select.Content>
      </Select.Portal>
    </Select.Root>
  );
}

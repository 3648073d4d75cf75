import * as Menubar from "@radix-ui/react-menubar";
import { Pencil2Icon } from "@radix-ui/react-icons";
import { useRef } from "react";
import { RgbaColorPicker, type RgbaColor } from "react-colorful";
import { parseColor, toHex } from "./color";

// The picker's own start for a colour that is empty or does not read as one.
const PICKER_DEFAULT: RgbaColor = { r: 0, g: 0, b: 0, a: 1 };

export interface ColorPickerButtonProps {
  color: string;
  setColor(color: string): void;
}

/** A pencil button that drops down a colour panel with opacity; every change is reported as hex. */
export function ColorPickerButton({ color, setColor }: ColorPickerButtonProps) {
  // The panel's last colour, so that hue survives a round trip through hex
  // (black or grey carry no hue of their own).
  const last = useRef<RgbaColor | undefined>(undefined);
  const shown = last.current && toHex(last.current) === toHex(parseColor(color) ?? PICKER_DEFAULT)
    ? last.current
    : (parseColor(color) ?? PICKER_DEFAULT);

  return (
    <div className="rounded-md bg-black p-1">
      <Menubar.Root className="flex">
        <Menubar.Menu>
          <Menubar.Trigger
            aria-label="Pick a colour"
            className="flex h-9 w-9 items-center justify-center rounded text-slate-200 outline-none hover:bg-slate-800 focus-visible:ring-2 focus-visible:ring-sky-500 data-[state=open]:bg-slate-800"
          >
            <Pencil2Icon width={20} height={20} />
          </Menubar.Trigger>
          <Menubar.Portal>
            <Menubar.Content
              align="end"
              sideOffset={6}
              className="z-50 min-w-[150px] rounded-lg border border-slate-700 bg-slate-900 p-3 shadow-xl"
            >
              <RgbaColorPicker
                color={shown}
                onChange={(next) => {
                  last.current = next;
                  setColor(toHex(next));
                }}
              />
              <div className="mt-3 flex items-center gap-2 text-xs text-slate-300">
                <span
                  className="h-6 w-6 rounded border border-slate-600"
                  style={{ background: `rgba(${shown.r}, ${shown.g}, ${shown.b}, ${shown.a})` }}
                />
                <span className="font-mono">{toHex(shown)}</span>
              </div>
            </Menubar.Content>
          </Menubar.Portal>
        </Menubar.Menu>
      </Menubar.Root>
    </div>
  );
}

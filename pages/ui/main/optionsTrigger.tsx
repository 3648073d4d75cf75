import { HamburgerMenuIcon } from "@radix-ui/react-icons";

/** The Options button's look, the same before and after the menu's code has come. */
export const OPTIONS_TRIGGER =
  "flex cursor-pointer items-center gap-2 rounded-md px-3 py-2 text-slate-100 outline-none hover:bg-slate-700 data-[state=open]:bg-slate-700 focus-visible:outline-2 focus-visible:outline-sky-400";

export function OptionsLabel() {
  return (
    <>
      <HamburgerMenuIcon aria-hidden />
      Options
    </>
  );
}

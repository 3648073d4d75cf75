import * as Dialog from "@radix-ui/react-dialog";
import { Cross2Icon } from "@radix-ui/react-icons";

/** A dialog's small close control in its top-right corner. */
export function CornerClose() {
  return (
    <Dialog.Close
      aria-label="Close"
      className="absolute top-3 right-3 flex h-7 w-7 cursor-pointer items-center justify-center rounded-full text-slate-400 hover:bg-slate-700 hover:text-white"
    >
      <Cross2Icon aria-hidden />
    </Dialog.Close>
  );
}

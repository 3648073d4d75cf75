import { networkLine, useNetworkStore } from "../../data/network";

/**
 * One line in the header while boards are on the network (or failed to be): a venue's screens
 * depend on it, so the operator sees it without opening the dialog, which a click opens.
 */
export function NetworkLine({ onOpen }: { onOpen: () => void }) {
  const state = useNetworkStore((s) => s.state);
  const line = networkLine(state);
  if (!line) return null;
  const failed = Boolean(state?.failure);
  return (
    <button
      type="button"
      onClick={onOpen}
      title={line}
      data-testid="network-line"
      className={`max-w-[24rem] shrink truncate rounded-md px-2 py-1 text-sm hover:bg-slate-800 focus-visible:outline-2 focus-visible:outline-sky-400 ${failed ? "text-red-400" : "text-emerald-400"}`}
    >
      {line}
    </button>
  );
}

import type { ReactNode } from "react";
import { useGameStore } from "../../data/games";

// Pieces the sections of the Data screen share.

export const button =
  "cursor-pointer rounded-full bg-slate-700 px-4 py-2 text-sm font-medium text-white hover:bg-slate-600 disabled:cursor-default disabled:opacity-50 focus-visible:outline-2 focus-visible:outline-sky-400";
export const primary =
  "cursor-pointer rounded-full bg-sky-600 px-4 py-2 text-sm font-medium text-white hover:bg-sky-500 disabled:opacity-50 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-sky-300";
export const field =
  "rounded-md border border-slate-600 bg-slate-800 px-3 py-2 text-sm text-white focus-visible:outline-2 focus-visible:outline-sky-400";

/** "1 player", "100,000 scores". */
export const counted = (n: number, one: string) => `${n.toLocaleString("en")} ${one}${n === 1 ? "" : "s"}`;

export const failureText = (failure: unknown) =>
  typeof failure === "string" ? failure : failure instanceof Error ? failure.message : String(failure);

/** Says an outcome on the Data screen: in the status line, or as an error when `failed`. */
export type Report = (text: string, failed?: boolean) => void;

export function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section aria-label={title} className="flex flex-col gap-3 rounded-xl border border-slate-700 bg-slate-900 p-5">
      <h2 className="text-lg font-semibold">{title}</h2>
      {children}
    </section>
  );
}

/** How far a long piece of work is, said in words beside the bar. */
export function ProgressBar({ label, fraction }: { label: string; fraction: number }) {
  const percent = Math.round(Math.min(1, Math.max(0, fraction)) * 100);
  return (
    <div className="flex flex-col gap-1">
      <div
        role="progressbar"
        aria-label={label}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent}
        className="h-2 overflow-hidden rounded-full bg-slate-700"
      >
        <div className="h-full rounded-full bg-sky-500" style={{ width: `${percent}%` }} />
      </div>
      <p className="text-sm text-slate-300">
        {label} {percent} %
      </p>
    </div>
  );
}

export function GameSelect({ value, onChange, label }: { value: string; onChange(value: string): void; label: string }) {
  const games = useGameStore((state) => state.games);
  return (
    <label className="flex items-center gap-2 text-sm">
      {label}
      <select aria-label={label} className={`${field} appearance-none pr-8`} value={value} onChange={(e) => onChange(e.currentTarget.value)}>
        <option value="">Choose a game</option>
        {games.map((game) => (
          <option key={game.snowflake} value={game.snowflake}>
            {game.name}
          </option>
        ))}
      </select>
    </label>
  );
}

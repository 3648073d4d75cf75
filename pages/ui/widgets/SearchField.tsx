import { MagnifyingGlassIcon } from "@radix-ui/react-icons";
import { useEffect, useRef, type KeyboardEvent } from "react";

export interface SearchFieldProps {
  value: string;
  onChange: (value: string) => void;
  /** Accessible name and placeholder, e.g. "Search players". */
  label: string;
}

function typingIn(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName);
}

/**
 * The search box above a list. "/" (when not typing elsewhere) or Ctrl+F puts the cursor in
 * it from anywhere on the screen; Escape empties it. Keys meant for an open dialog are left
 * to the dialog.
 */
export function SearchField({ value, onChange, label }: SearchFieldProps) {
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.target instanceof Element && event.target.closest('[role="dialog"]')) return;
      const find = (event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === "f";
      const slash = event.key === "/" && !event.ctrlKey && !event.metaKey && !event.altKey && !typingIn(event.target);
      if (!find && !slash) return;
      event.preventDefault();
      input.current?.focus();
      input.current?.select();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Escape" || value === "") return;
    event.preventDefault();
    event.stopPropagation();
    onChange("");
  };
  return (
    <div className="flex items-center gap-2 rounded-lg border border-slate-600 bg-slate-900/80 px-3 focus-within:border-sky-400">
      <MagnifyingGlassIcon className="shrink-0 text-slate-400" aria-hidden />
      <input
        ref={input}
        type="search"
        aria-label={label}
        placeholder={`${label}  ( / )`}
        value={value}
        onChange={(event) => onChange(event.currentTarget.value)}
        onKeyDown={onKeyDown}
        autoComplete="off"
        spellCheck={false}
        className="min-w-0 flex-1 bg-transparent py-2 text-lg text-white placeholder:text-slate-500 focus:outline-none [&::-webkit-search-cancel-button]:hidden"
      />
    </div>
  );
}

import { useId, type ChangeEvent, type FocusEvent, type ReactNode } from "react";

export interface TextFieldProps {
  label?: ReactNode;
  name: string;
  value?: string | null;
  placeholder?: string;
  /** "right" aligns the text right; anything else left. */
  align?: string;
  hidden?: boolean;
  errMsg?: string | null;
  /** Drawn left of the input. */
  preview?: ReactNode;
  /** Drawn right of the input. */
  actionButton?: ReactNode;
  changeHandler?: (event: ChangeEvent<HTMLInputElement>) => void;
  focusHandler?: (event: FocusEvent<HTMLInputElement>) => void;
}

/** A labelled one-line input with its error line beneath. */
export function TextField({
  label,
  name,
  value = "",
  placeholder,
  align,
  hidden = false,
  errMsg,
  preview,
  actionButton,
  changeHandler = () => {},
  focusHandler = () => {},
}: TextFieldProps) {
  const id = useId();
  const errorId = `${id}-error`;
  if (hidden) {
    return (
      <div hidden>
        <input type="hidden" name={name} value={value ?? ""} />
      </div>
    );
  }
  return (
    <div className="flex w-full flex-col gap-1 py-2 text-left">
      {label !== undefined && (
        <label htmlFor={id} className="text-sm font-medium text-slate-300">
          {label}
        </label>
      )}
      <div className="flex items-center gap-2">
        {preview}
        <input
          id={id}
          type="text"
          name={name}
          value={value ?? ""}
          placeholder={placeholder}
          autoComplete="off"
          spellCheck={false}
          aria-invalid={errMsg ? true : undefined}
          aria-describedby={errMsg ? errorId : undefined}
          onChange={changeHandler}
          onFocus={focusHandler}
          className={`min-w-0 flex-1 rounded-md border border-slate-600 bg-slate-900 px-3 py-2 text-white placeholder:text-slate-500 focus:border-sky-400 focus:outline-none ${
            align === "right" ? "text-right" : "text-left"
          }`}
        />
        {actionButton}
      </div>
      {errMsg ? (
        <p id={errorId} role="alert" className="text-sm text-red-400">
          {errMsg}
        </p>
      ) : null}
    </div>
  );
}

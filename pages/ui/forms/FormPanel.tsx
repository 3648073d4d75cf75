import type { ReactNode } from "react";

export interface FormPanelProps {
  title: ReactNode;
  content: ReactNode;
  /** The footer: the form's action or its state. */
  children?: ReactNode;
}

/** A form's frame: titled box with the content, the footer row beneath. */
export function FormPanel({ title, content, children }: FormPanelProps) {
  return (
    <div className="flex flex-col items-center">
      <div className="flex min-w-[46vw] flex-col items-center gap-4 rounded-t-2xl bg-slate-800/80 px-8 py-6">
        <h2 className="text-3xl font-thin tracking-wide text-white">{title}</h2>
        <div className="flex w-full flex-col items-center">{content}</div>
      </div>
      <div className="flex h-20 w-full items-center justify-center gap-3">{children}</div>
    </div>
  );
}

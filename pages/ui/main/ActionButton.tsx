import type { ComponentType, ReactNode } from "react";

export interface ActionButtonProps {
  icon: ComponentType<{ "aria-hidden"?: boolean }>;
  children: ReactNode;
  onClick?: () => void;
  type?: "button" | "submit";
}

/** The pill-shaped main action under a list or a form. */
export function ActionButton({ icon: Icon, children, onClick, type = "button" }: ActionButtonProps) {
  return (
    <button
      type={type}
      onClick={onClick}
      className="flex cursor-pointer items-center gap-2 rounded-full bg-sky-600 px-5 py-2.5 font-medium text-white shadow hover:bg-sky-500 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-sky-300"
    >
      <Icon aria-hidden />
      {children}
    </button>
  );
}

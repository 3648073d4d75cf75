import {
  ArchiveIcon,
  BookmarkIcon,
  ColorWheelIcon,
  CrossCircledIcon,
  GearIcon,
  MixIcon,
  ListBulletIcon,
  PersonIcon,
  RocketIcon,
} from "@radix-ui/react-icons";
import type { ComponentType } from "react";

type IconComponent = ComponentType<{ width?: number | string; height?: number | string; className?: string }>;

/** Icon keys of the round buttons, with the name a screen reader announces. */
export const ICON_BUTTON_ICONS = {
  back: { icon: CrossCircledIcon, label: "Back" },
  game: { icon: MixIcon, label: "Games" },
  person: { icon: PersonIcon, label: "Players" },
  roster: { icon: BookmarkIcon, label: "Rosters" },
  launch: { icon: RocketIcon, label: "Launch" },
  config: { icon: GearIcon, label: "Config" },
  layout: { icon: ColorWheelIcon, label: "Layout" },
  scores: { icon: ListBulletIcon, label: "Scores" },
  data: { icon: ArchiveIcon, label: "Data" },
} satisfies Record<string, { icon: IconComponent; label: string }>;

export type IconKey = keyof typeof ICON_BUTTON_ICONS;

export interface IconButtonProps {
  clickHandler?: () => void;
  uiIcon: IconKey;
  /** Icon edge in px, as text. */
  size?: string;
  isSelected?: boolean;
  /** Accessible name; defaults to the icon's own. */
  label?: string;
}

/** A round dark button holding one icon. */
export function IconButton({ clickHandler, uiIcon, size = "40", isSelected = false, label }: IconButtonProps) {
  const { icon: Icon, label: iconLabel } = ICON_BUTTON_ICONS[uiIcon];
  return (
    <button
      type="button"
      aria-label={label ?? iconLabel}
      aria-pressed={isSelected}
      onClick={clickHandler ? () => clickHandler() : undefined}
      className={`inline-flex min-h-10 min-w-10 shrink-0 cursor-pointer items-center justify-center rounded-full bg-slate-800 p-2 text-slate-100 transition-colors focus-visible:outline-2 focus-visible:outline-sky-400 ${
        isSelected ? "ring-2 ring-slate-100" : "ring-1 ring-slate-600 hover:bg-slate-700 hover:ring-slate-400"
      }`}
    >
      <Icon width={size} height={size} aria-hidden />
    </button>
  );
}

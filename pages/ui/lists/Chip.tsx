import { BookmarkIcon, Cross2Icon, CrossCircledIcon, StarIcon } from "@radix-ui/react-icons";
import { chipColors, type ChipColor } from "./colors";
import { ONE_LINE } from "./stamp";

const CHIP_ICONS = { roster: BookmarkIcon, everyone: StarIcon, remove: CrossCircledIcon };
export type ChipIconKey = keyof typeof CHIP_ICONS;

export interface ChipProps {
  color?: ChipColor | string;
  text: string;
  handleClick?: () => void;
  icon?: ChipIconKey;
  actionIcon?: ChipIconKey;
  /** Drawn as the chip's own × button, named `removeLabel`: the only part of the chip that removes. */
  onRemove?: () => void;
  removeLabel?: string;
}

/**
 * A coloured pill with a label; with an action icon it acts as a button. A long label ends in an
 * ellipsis, its whole text in the tooltip.
 */
export function Chip({ color = chipColors.slate, text, handleClick = () => {}, icon, actionIcon, onRemove, removeLabel }: ChipProps) {
  const Icon = icon ? CHIP_ICONS[icon] : undefined;
  const Action = actionIcon ? CHIP_ICONS[actionIcon] : undefined;
  const body = (
    <>
      {Icon && <Icon className="shrink-0 text-slate-100" aria-hidden />}
      <span className={`max-w-[18rem] ${ONE_LINE}`} title={text}>
        {text}
      </span>
      {Action && <Action className="shrink-0 text-slate-100" aria-hidden />}
    </>
  );
  const shape = `inline-flex min-w-0 max-w-full items-center gap-1.5 rounded-full px-3 py-0.5 text-lg text-white shadow-sm ${color}`;
  if (onRemove) {
    return (
      <span className={`${shape} pr-1`}>
        {body}
        <button
          type="button"
          aria-label={removeLabel ?? `Remove ${text}`}
          title={removeLabel ?? `Remove ${text}`}
          onClick={onRemove}
          className="flex h-6 w-6 shrink-0 cursor-pointer items-center justify-center rounded-full text-slate-100 hover:bg-black/30 focus-visible:outline-2 focus-visible:outline-sky-400"
        >
          <Cross2Icon aria-hidden />
        </button>
      </span>
    );
  }
  if (Action) {
    return (
      <button type="button" onClick={() => handleClick()} className={`${shape} cursor-pointer hover:brightness-125`}>
        {body}
      </button>
    );
  }
  return (
    <span onClick={() => handleClick()} className={shape}>
      {body}
    </span>
  );
}

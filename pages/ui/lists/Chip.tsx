import { BookmarkIcon, CrossCircledIcon, StarIcon } from "@radix-ui/react-icons";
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
}

/** A coloured pill with a label; with an action icon it acts as a button. */
export function Chip({ color = chipColors.slate, text, handleClick = () => {}, icon, actionIcon }: ChipProps) {
  const Icon = icon ? CHIP_ICONS[icon] : undefined;
  const Action = actionIcon ? CHIP_ICONS[actionIcon] : undefined;
  const body = (
    <>
      {Icon && <Icon className="shrink-0 text-slate-100" aria-hidden />}
      <span className={`max-w-[10vw] ${ONE_LINE}`} title={text}>
        {text}
      </span>
      {Action && <Action className="shrink-0 text-slate-100" aria-hidden />}
    </>
  );
  const shape = `inline-flex items-center gap-1.5 rounded-full px-3 py-0.5 text-lg text-white shadow-sm ${color}`;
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

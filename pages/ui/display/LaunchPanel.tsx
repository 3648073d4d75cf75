import * as ScrollArea from "@radix-ui/react-scroll-area";
import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { damagedLists, damagedRosterOf } from "../../data/ranking";
import { useRosterStore } from "../../data/rosters";
import type { Game } from "../../data/schema";
import { DamagedMark } from "../widgets/DamagedMark";
import { ScoreEntry } from "../forms/ScoreEntry";
import { DisplayPreview } from "./DisplayPreview";

const SCROLLBAR =
  "flex touch-none select-none bg-slate-900/40 p-0.5 data-[orientation=horizontal]:h-2.5 data-[orientation=horizontal]:flex-col data-[orientation=vertical]:w-2.5";

function Scroll({ height, padded, children, boxRef }: { height: string; padded?: boolean; children: ReactNode; boxRef?: React.Ref<HTMLDivElement> }) {
  return (
    <ScrollArea.Root type="auto" ref={boxRef} className={`w-full shrink-0 overflow-hidden ${padded ? "p-4" : ""}`} style={{ height }}>
      <ScrollArea.Viewport className="h-full w-full">{children}</ScrollArea.Viewport>
      <ScrollArea.Scrollbar orientation="vertical" className={SCROLLBAR}>
        <ScrollArea.Thumb className="relative flex-1 rounded-full bg-slate-500" />
      </ScrollArea.Scrollbar>
      <ScrollArea.Scrollbar orientation="horizontal" className={SCROLLBAR}>
        <ScrollArea.Thumb className="relative flex-1 rounded-full bg-slate-500" />
      </ScrollArea.Scrollbar>
      <ScrollArea.Corner />
    </ScrollArea.Root>
  );
}

// Why the entry offers no one: the game's roster cannot be read; its mark offers the reset.
function DamagedRosterNote({ game }: { game: Partial<Game> }) {
  const roster = useRosterStore((s) => damagedRosterOf(game, s.rosters));
  if (!roster) return null;
  const what = damagedLists(roster).map((d) => `${d.label}: ${d.problem}`).join("; ");
  return (
    <div role="alert" className="mx-auto flex max-w-xl items-center gap-3 px-4 pb-2 text-sm text-amber-300" data-testid="damaged-roster">
      <p className="min-w-0">
        This game&apos;s roster &ldquo;{roster.name}&rdquo; cannot be read ({what}): no player can be entered until it is mended.
      </p>
      <DamagedMark kind="roster" record={roster} />
    </div>
  );
}

/** The launch tab of a game: its board in small with the display controls, and score entry beneath. */
export function LaunchPanel({ gameData }: { gameData: Partial<Game> }) {
  const [previewHeight, setPreviewHeight] = useState(0);
  const upper = useRef<HTMLDivElement>(null);

  // The preview is as high as the upper area's content box, and follows it.
  useLayoutEffect(() => {
    const box = upper.current;
    if (!box) return;
    const measure = () => setPreviewHeight(Math.max(0, box.clientHeight - 32));
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(box);
    return () => observer.disconnect();
  }, []);

  return (
    <div className="flex h-full w-full flex-col">
      <Scroll height="calc(var(--view-h) / 2 - 120px)" padded boxRef={upper}>
        <div className="flex justify-center">
          <DisplayPreview game={gameData.snowflake ?? ""} height={previewHeight} />
        </div>
      </Scroll>
      <Scroll height="calc(var(--view-h) * 0.48)">
        <DamagedRosterNote game={gameData} />
        <div className="flex justify-center px-4 pb-4">
          <ScoreEntry gameData={gameData} />
        </div>
      </Scroll>
    </div>
  );
}

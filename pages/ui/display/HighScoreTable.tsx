import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import { openBoard } from "../../data/changes";
import { parseGameData, useGameStore } from "../../data/games";
import { boardRequest, DEFAULT_ROWS, rankHighScores } from "../../data/ranking";
import { LIST_LIMIT } from "../../data/records";
import { useScoreStore, type Board } from "../../data/scores";
import type { Game } from "../../data/schema";
import { arrivedEntry, boardOptions, fitScale, formatScore, NEWEST_MS, NO_OPTIONS, type BoardOptions } from "./boardOptions";
import { tableColors, type TableColors } from "./tableColors";

export interface HighScoreTableProps {
  /** Snowflake of the game. */
  game?: string | null;
  fetchIntervalSeconds?: number;
  isFullScreen?: boolean;
  /** Rows drawn when the game's display sets none. */
  numberOfScores?: number;
  /** The game as an editor holds it, unsaved: drawn instead of the stored record (a live preview). */
  draft?: Game;
  /** Drawn small (the Launch tab, the editors): every row kept whole, whatever the options. */
  preview?: boolean;
  /** Exactly as large as its container (a display window below its text block), not the screen. */
  fill?: boolean;
}

const NO_BOARD: Board | undefined = undefined;

/** The performance mark set once a board's first rows are on screen. */
export const BOARD_PAINTED = "board-painted";

const CELL = "flex min-w-0 flex-1 items-center justify-center overflow-hidden px-[0.5em] text-center";
const ROW = "flex min-h-0 flex-1 overflow-hidden";
// On one line or grown: room above capitals for stacked accents (Ǻ, Ấ, Ḗ reach about 1.2 em above
// the baseline, which only a line of twice the text size keeps inside it).
// Either line height, never both: of two classes setting it, the style sheet's order would decide,
// not the class list's.
const leading = (roomy: boolean) => (roomy ? "leading-[2]" : "leading-none");
const LINE = 2;
const RANK = "flex w-[2.6em] shrink-0 items-center justify-end overflow-hidden pr-[0.4em] leading-[2]";
// Clipped across only: a name shrunk to fit keeps the accents above its capitals.
const FIT = "block min-w-0 max-w-full overflow-x-clip text-ellipsis whitespace-nowrap px-[0.15em]";
// A row's name on one line is its cell's own text (no element inside it: a board may have a thousand
// rows), centred in the row's height; the row clips what is taller.
const NAME_LINE = "block min-w-0 flex-1 self-center overflow-x-clip text-ellipsis whitespace-nowrap px-[0.5em] text-center";

interface RowLook {
  colors: TableColors;
  options: BoardOptions;
  /** Text on one line with room above capitals: a preview's rows are too small for wrapped names. */
  oneLine: boolean;
}

// The title on one line, cut with an ellipsis at a whole glyph; marked to be shrunk to fit first
// when `fit` (its line is wider than a row's name cell: its own kind of mark).
function OneLineTitle({ name, fit }: { name: string; fit: boolean }) {
  return (
    <span className={FIT} title={name} data-fit={fit ? "title" : undefined}>
      {name}
    </span>
  );
}

/**
 * Shrinks every marked name in the box to fit its width, down to the floor. A text measured before
 * in the same kind of cell takes its size from `known` (kept only while the cells' width and text
 * size stay the same); the others are reset, then all read, then all written: one layout for the
 * whole board, not one per row. A score coming in moves every name below it one row down, so a
 * redraw mostly shows names already measured.
 */
function fitNames(box: HTMLElement, known: Map<string, number>) {
  const names = Array.from(box.querySelectorAll<HTMLElement>("[data-fit]"));
  const keyOf = (name: HTMLElement) => `${name.dataset.fit}\u0000${name.textContent ?? ""}`;
  // A size is written only where it changes: every write is a style change for the page to redo.
  const size = (name: HTMLElement, scale: number) => {
    const wanted = scale < 1 ? `${scale}em` : "";
    if (name.style.fontSize !== wanted) name.style.fontSize = wanted;
  };
  const unknown: HTMLElement[] = [];
  for (const name of names) {
    const scale = known.get(keyOf(name));
    if (scale === undefined) unknown.push(name);
    size(name, scale ?? 1);
  }
  // Thousandths: the size reads back as written, so an unchanged one is seen as such.
  const scales = unknown.map((name) => Math.floor(fitScale(name.clientWidth, name.scrollWidth) * 1000) / 1000);
  unknown.forEach((name, i) => {
    known.set(keyOf(name), scales[i]!);
    size(name, scales[i]!);
  });
}

// Rows are memoised so that a new ranking redraws only the rows that changed.
const EntryRow = memo(function EntryRow(props: { rank: number; name: string; score: number; background: CSSProperties; look: RowLook; newest: boolean }) {
  const { colors, options, oneLine } = props.look;
  const roomy = leading(oneLine || options.growText);
  const scoreClass = options.rightAlign ? `${CELL} ${roomy} justify-end text-right tabular-nums pr-[1em]` : `${CELL} ${roomy}`;
  const mark: CSSProperties | undefined = props.newest ? { boxShadow: `inset 0 0 0 0.15em ${String(colors.newest)}` } : undefined;
  return (
    <div className={ROW} style={{ ...props.background, ...mark }} data-row="entry" data-newest={props.newest || undefined}>
      {options.ranks && (
        <div className={RANK} style={colors.name}>
          {props.rank}
        </div>
      )}
      {oneLine ? (
        <div className={`${NAME_LINE} ${roomy}`} style={colors.name} title={props.name} data-fit={options.fitNames ? "name" : undefined}>
          {props.name}
        </div>
      ) : (
        <div className={`${CELL} ${roomy}`} style={colors.name}>
          {props.name}
        </div>
      )}
      <div className={scoreClass} style={colors.score}>
        {formatScore(props.score, options.grouping)}
      </div>
    </div>
  );
});

const EmptyRow = memo(function EmptyRow({ background }: { background: CSSProperties }) {
  return <div className={ROW} style={background} data-row="empty" />;
});

// The entry that came in last, marked for a while.
function useNewest(entries: { player: string; score: number }[] | undefined, on: boolean): number | undefined {
  const before = useRef<typeof entries>(undefined);
  const [marked, setMarked] = useState<{ player: string; score: number } | undefined>();
  useEffect(() => {
    if (!entries) return;
    const index = on ? arrivedEntry(before.current, entries) : undefined;
    before.current = entries;
    if (index === undefined) return;
    setMarked(entries[index]);
    const timer = setTimeout(() => setMarked(undefined), NEWEST_MS);
    return () => clearTimeout(timer);
  }, [entries, on]);
  if (!on || !marked || !entries) return undefined;
  const at = entries.findIndex((e) => e.player === marked.player && e.score === marked.score);
  return at < 0 ? undefined : at;
}

// The box's height in pixels, followed, for names that fit again and text that fills rows.
function useBoxSize(active: boolean, drawn: boolean) {
  const ref = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState(0);
  useLayoutEffect(() => {
    const box = ref.current;
    if (!active || !box || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setSize(box.clientWidth * 100000 + box.clientHeight));
    observer.observe(box);
    return () => observer.disconnect();
    // The box is another element once the rows are in.
  }, [active, drawn]);
  return { ref, size };
}

/**
 * One game's board in the game's colours: the title row, then exactly the
 * game's row count of rows sharing the box's height. It loads the game's board
 * (ranked in SQL under the game's rule) when created, when the rule or row count
 * changes, and on its timer, always for the game it was created with.
 */
export function HighScoreTable({
  game,
  fetchIntervalSeconds = 60,
  isFullScreen = false,
  numberOfScores = DEFAULT_ROWS,
  draft,
  preview = false,
  fill = false,
}: HighScoreTableProps) {
  const key = game ?? "";
  const created = useRef(key);

  const games = useGameStore((s) => s.games);
  const stored = useMemo(() => (key === "" ? undefined : games.find((g) => g.snowflake === key)), [games, key]);
  const record = draft ?? stored;
  const { rule, limit } = boardRequest(record, numberOfScores);
  // A stored game's rule is read by the board statement itself, as every board reads it; only an
  // editor's draft names the rule to preview. (A change of the stored rule still loads at once.)
  const asked = draft ? rule : null;
  // No entry (not loaded yet) is told apart from an empty board (no scores).
  const loaded = useScoreStore((s) => (Object.hasOwn(s.boards, key) ? s.boards[key] : NO_BOARD));

  useEffect(() => {
    const load = () => void useScoreStore.getState().fetchBoard(created.current, asked, limit);
    load();
    const timer = setInterval(load, fetchIntervalSeconds * 1000);
    // Change events reload the boards on screen at once; the timer stays for writes by other programs.
    const close = created.current ? openBoard(created.current) : () => {};
    return () => {
      clearInterval(timer);
      close();
    };
    // The timer lives as long as the table and keeps its first game; a new rule or row count loads at once.
  }, [fetchIntervalSeconds, asked, rule, limit]);

  return (
    <HighScoreBoard game={key} record={record} loaded={loaded} isFullScreen={isFullScreen} numberOfScores={numberOfScores} preview={preview} fill={fill} />
  );
}

export interface HighScoreBoardProps {
  game: string;
  /** The game's record; undefined when there is no such game. */
  record: Game | undefined;
  /** The game's ranked board; undefined while not loaded yet. */
  loaded: Board | undefined;
  isFullScreen?: boolean;
  numberOfScores?: number;
  preview?: boolean;
  fill?: boolean;
}

// Nothing on a board is text to select: a double-click (to full screen) must leave no selection.
const UNSELECTABLE: CSSProperties = { userSelect: "none", WebkitUserSelect: "none" };

/** A board drawn from what is at hand: a display window's store, or a browser's event stream. */
export function HighScoreBoard({
  game: key,
  record,
  loaded,
  isFullScreen = false,
  numberOfScores = DEFAULT_ROWS,
  preview = false,
  fill = false,
}: HighScoreBoardProps) {
  const data = useMemo(() => parseGameData(record?.data), [record]);
  const colors = useMemo(() => tableColors(data.colors), [data]);
  const options = useMemo(() => (Array.isArray(data.displays) ? boardOptions(data.displays[0]) : NO_OPTIONS), [data]);
  const board = useMemo(
    () => (record && loaded ? rankHighScores(key, numberOfScores, { games: [record], boards: { [key]: loaded } }) : undefined),
    [record, loaded, key, numberOfScores],
  );

  const newest = useNewest(board?.entries, options.markNewest);
  const oneLine = options.fitNames || preview;
  // Followed always: whatever the options, no row's text is taller than its share of the box.
  const { ref, size } = useBoxSize(true, board !== undefined);
  const look = useMemo<RowLook>(() => ({ colors, options, oneLine }), [colors, options, oneLine]);
  // What a name needs depends on the cells' width and the text size: measured names are kept per layout.
  const measuredNames = useRef({ layout: "", known: new Map<string, number>() });

  // At most as many rows as scores are ever fetched: a mistyped row count of
  // millions would otherwise stall the page drawing empty rows.
  const rowCount = board ? Math.min(board.rows, LIST_LIMIT) : 0;

  // The frame after the rows first drew is painted by the next animation frame and a task; the
  // mark lets the benchmarks time a board to it. Only the latest is kept.
  const drawn = board !== undefined;
  useEffect(() => {
    if (!drawn) return;
    requestAnimationFrame(() =>
      setTimeout(() => {
        performance.clearMarks(BOARD_PAINTED);
        performance.mark(BOARD_PAINTED);
      }),
    );
  }, [drawn]);

  const box: CSSProperties = { ...colors.box, ...UNSELECTABLE, fontSize: isFullScreen ? "4vmin" : "2vmin" };
  // Fewer rows, larger text: each row's share of the box's height sets its text size; the title is
  // never smaller than the rows. No text is taller than its row's line with room for accents
  // (a small preview, a display window's board below its text block, many rows).
  const measured = size > 0 && ref.current ? ref.current : undefined;
  const share = measured ? measured.clientHeight / (rowCount + (board?.entries.length === 0 ? 2 : 1)) : 0;
  let fontPx = measured && options.growText ? Math.max(4, Math.min(share * 0.5, measured.clientWidth / 16)) : undefined;
  const plain = (isFullScreen ? 0.04 : 0.02) * Math.min(innerWidth, innerHeight);
  if (measured && share > 0 && (fontPx ?? plain) > share / LINE) fontPx = share / LINE;
  const grown: CSSProperties | undefined = fontPx === undefined ? undefined : { fontSize: `${fontPx}px` };
  // After every drawing of the board (new rows, a new size): names fit again.
  const layout = `${size}:${fontPx}:${isFullScreen}:${Object.values(options).join()}`;
  useLayoutEffect(() => {
    if (!options.fitNames || !ref.current) return;
    if (measuredNames.current.layout !== layout) measuredNames.current = { layout, known: new Map() };
    fitNames(ref.current, measuredNames.current.known);
  });
  const shape = fill ? "h-full w-full" : isFullScreen ? "min-h-screen min-w-screen" : "h-full w-full rounded-xl";
  const className = `flex flex-col overflow-hidden font-bold ${shape}`;

  if (!record) {
    return (
      <div className={`${className} items-center justify-center`} style={box} data-testid="high-score-table">
        Table not found
      </div>
    );
  }
  if (!board) return <div ref={ref} className={className} style={box} data-testid="high-score-table" />;

  const padding: number[] = [];
  for (let index = board.entries.length; index < rowCount; index++) padding.push(index);
  const roomy = leading(oneLine || options.growText);
  return (
    <div ref={ref} className={className} style={{ ...box, ...grown }} data-testid="high-score-table">
      <div className={`${ROW} ${CELL} ${roomy}`} style={colors.title} data-row="title">
        {oneLine ? <OneLineTitle name={board.title} fit={options.fitNames} /> : board.title}
      </div>
      {board.entries.map((entry, index) => (
        <EntryRow
          key={index}
          rank={index + 1}
          name={entry.player}
          score={entry.score}
          background={colors.row(index)}
          look={look}
          newest={index === newest}
        />
      ))}
      {padding.map((index) => (
        <EmptyRow key={index} background={colors.row(index)} />
      ))}
      {board.entries.length === 0 && <div className={`${ROW} ${CELL} leading-none`}>No scores found</div>}
    </div>
  );
}

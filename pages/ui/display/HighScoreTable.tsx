import { memo, useEffect, useMemo, useRef, type CSSProperties } from "react";
import { openBoard } from "../../data/changes";
import { parseGameData, useGameStore } from "../../data/games";
import { boardRequest, DEFAULT_ROWS, rankHighScores } from "../../data/ranking";
import { LIST_LIMIT } from "../../data/records";
import { useScoreStore, type Board } from "../../data/scores";
import { tableColors, type TableColors } from "./tableColors";

export interface HighScoreTableProps {
  /** Snowflake of the game. */
  game?: string | null;
  fetchIntervalSeconds?: number;
  isFullScreen?: boolean;
  /** Rows drawn when the game's display sets none. */
  numberOfScores?: number;
}

const NO_BOARD: Board | undefined = undefined;

const CELL = "flex min-w-0 flex-1 items-center justify-center overflow-hidden px-[0.5em] text-center leading-none";
const ROW = "flex min-h-0 flex-1 overflow-hidden";

// Rows are memoised so that a new ranking redraws only the rows that changed.
const EntryRow = memo(function EntryRow(props: { name: string; score: number; background: CSSProperties; colors: TableColors }) {
  return (
    <div className={ROW} style={props.background} data-row="entry">
      <div className={CELL} style={props.colors.name}>
        {props.name}
      </div>
      <div className={CELL} style={props.colors.score}>
        {props.score}
      </div>
    </div>
  );
});

const EmptyRow = memo(function EmptyRow({ background }: { background: CSSProperties }) {
  return <div className={ROW} style={background} data-row="empty" />;
});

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
}: HighScoreTableProps) {
  const key = game ?? "";
  const created = useRef(key);

  const games = useGameStore((s) => s.games);
  const record = useMemo(() => (key === "" ? undefined : games.find((g) => g.snowflake === key)), [games, key]);
  const { rule, limit } = boardRequest(record, numberOfScores);
  // No entry (not loaded yet) is told apart from an empty board (no scores).
  const loaded = useScoreStore((s) => (Object.hasOwn(s.boards, key) ? s.boards[key] : NO_BOARD));

  useEffect(() => {
    const load = () => void useScoreStore.getState().fetchBoard(created.current, rule, limit);
    load();
    const timer = setInterval(load, fetchIntervalSeconds * 1000);
    // Change events reload the boards on screen at once; the timer stays for writes by other programs.
    const close = created.current ? openBoard(created.current) : () => {};
    return () => {
      clearInterval(timer);
      close();
    };
    // The timer lives as long as the table and keeps its first game; a new rule or row count loads at once.
  }, [fetchIntervalSeconds, rule, limit]);

  const colors = useMemo(() => tableColors(parseGameData(record?.data).colors), [record]);
  const board = useMemo(
    () => (record && loaded ? rankHighScores(key, numberOfScores, { games: [record], boards: { [key]: loaded } }) : undefined),
    [record, loaded, key, numberOfScores],
  );

  const box: CSSProperties = { ...colors.box, fontSize: isFullScreen ? "4vmin" : "2vmin" };
  const shape = isFullScreen ? "min-h-screen min-w-screen" : "h-full w-full rounded-xl";
  const className = `flex flex-col overflow-hidden font-bold ${shape}`;

  if (!record) {
    return (
      <div className={`${className} items-center justify-center`} style={box} data-testid="high-score-table">
        Table not found
      </div>
    );
  }
  if (!board) return <div className={className} style={box} data-testid="high-score-table" />;

  // At most as many rows as scores are ever fetched: a mistyped row count of
  // millions would otherwise stall the page drawing empty rows.
  const rowCount = Math.min(board.rows, LIST_LIMIT);
  const padding: number[] = [];
  for (let index = board.entries.length; index < rowCount; index++) padding.push(index);
  return (
    <div className={className} style={box} data-testid="high-score-table">
      <div className={`${ROW} ${CELL}`} style={colors.title} data-row="title">
        {board.title}
      </div>
      {board.entries.map((entry, index) => (
        <EntryRow key={index} name={entry.player} score={entry.score} background={colors.row(index)} colors={colors} />
      ))}
      {padding.map((index) => (
        <EmptyRow key={index} background={colors.row(index)} />
      ))}
      {board.entries.length === 0 && <div className={`${ROW} ${CELL}`}>No scores found</div>}
    </div>
  );
}

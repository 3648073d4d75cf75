import { memo, useEffect, useMemo, useRef, type CSSProperties } from "react";
import { openBoard } from "../../data/changes";
import { parseGameData, useGameStore } from "../../data/games";
import { usePlayerStore } from "../../data/players";
import { DEFAULT_ROWS, rankHighScores } from "../../data/ranking";
import { LIST_LIMIT } from "../../data/records";
import { useRosterStore } from "../../data/rosters";
import type { Game, Player, Roster, Score } from "../../data/schema";
import { useScoreStore } from "../../data/scores";
import { tableColors, type TableColors } from "./tableColors";

export interface HighScoreTableProps {
  /** Snowflake of the game. */
  game?: string | null;
  fetchIntervalSeconds?: number;
  isFullScreen?: boolean;
  /** Rows drawn when the game's display sets none. */
  numberOfScores?: number;
}

const NO_SCORES: Score[] | undefined = undefined;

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
 * game's row count of rows sharing the box's height. It loads the game's scores
 * when created and then on its timer, always for the game it was created with.
 */
export function HighScoreTable({
  game,
  fetchIntervalSeconds = 60,
  isFullScreen = false,
  numberOfScores = DEFAULT_ROWS,
}: HighScoreTableProps) {
  const key = game ?? "";
  const created = useRef(key);

  useEffect(() => {
    const load = () => void useScoreStore.getState().fetchUniqueScoresByGame(created.current);
    load();
    const timer = setInterval(load, fetchIntervalSeconds * 1000);
    // Change events reload the boards on screen at once; the timer stays for writes by other programs.
    const close = created.current ? openBoard(created.current) : () => {};
    return () => {
      clearInterval(timer);
      close();
    };
    // The timer lives exactly as long as the table and keeps its first game.
  }, [fetchIntervalSeconds]);

  const games = useGameStore((s) => s.games);
  const players = usePlayerStore((s) => s.players);
  const rosters = useRosterStore((s) => s.rosters);
  // No entry (not loaded yet) is told apart from an empty list (no scores).
  const rows = useScoreStore((s) => (Object.hasOwn(s.gameScores, key) ? s.gameScores[key] : NO_SCORES));
  return (
    <HighScoreBoard
      game={key}
      games={games}
      players={players}
      rosters={rosters}
      rows={rows}
      isFullScreen={isFullScreen}
      numberOfScores={numberOfScores}
    />
  );
}

export interface HighScoreBoardProps {
  game: string;
  games: Game[];
  players: Player[];
  rosters: Roster[];
  /** The game's scores; undefined while not loaded yet. */
  rows: Score[] | undefined;
  isFullScreen?: boolean;
  numberOfScores?: number;
}

/** The board drawn from lists already at hand: the display windows' stores, or a browser's event stream. */
export function HighScoreBoard({ game: key, games, players, rosters, rows, isFullScreen = false, numberOfScores = DEFAULT_ROWS }: HighScoreBoardProps) {
  const record = useMemo(() => (key === "" ? undefined : games.find((g) => g.snowflake === key)), [games, key]);
  const colors = useMemo(() => tableColors(parseGameData(record?.data).colors), [record]);
  const board = useMemo(
    () =>
      record && rows
        ? rankHighScores(key, numberOfScores, { games: [record], players, rosters, gameScores: { [key]: rows } })
        : undefined,
    [record, rows, players, rosters, key, numberOfScores],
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

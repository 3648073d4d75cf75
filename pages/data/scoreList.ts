import { sql, type SQL } from "drizzle-orm";
import { create } from "zustand";
import { boardRow, boardStatement, type ListedScore, type RankRule } from "./board";
import { db, query } from "./gateway";

/** How many rows of a score list one request fetches as the list scrolls. */
export const PAGE_ROWS = 100;
// Pages kept on either side of the rows in view; farther ones are dropped and fetched again if needed.
const KEPT_PAGES = 5;

/** Which score list: one game's scores under its rule, perhaps one player's only. */
export interface ScoreListQuery {
  game: string;
  rule: RankRule;
  player: string | null;
}

const onlyPlayer = (player: string | null) => (player ? sql` and player = ${player}` : sql``);

/** How many scores the list holds. */
export function scoreCountStatement(game: string, player: string | null): SQL {
  return sql`select count(*) from scores where game = ${game}${onlyPlayer(player)}`;
}

// Newest first: ids only grow, so the highest id is the score entered last, and the
// (game, id) and (game, player, id) indexes walk the list in its own order, so an offset
// skips index entries without reading rows. Places come from the board statement itself,
// joined to the window's rows only, so a place here is always the board's place.
export function scoreWindowStatement(list: ScoreListQuery, offset: number, limit: number): SQL {
  const { game, rule, player } = list;
  return sql`select s.id, s.snowflake, s.player, s.game, s.unit, s.amount, s.created_at, s.updated_at, (select name from players where snowflake = s.player order by id limit 1), b.position from (select * from scores where game = ${game}${onlyPlayer(player)} order by id desc limit ${limit} offset ${offset}) s left join (${boardStatement(game, rule, -1)}) b on b.id = s.id order by s.id desc`;
}

export async function countScores(game: string, player: string | null): Promise<number> {
  const rows = (await query(db().all(scoreCountStatement(game, player)))) as unknown[][];
  return Number(rows[0]?.[0] ?? 0);
}

/**
 * Rows `offset` to `offset + limit - 1` of the list, newest first, each with its
 * player's name (null once deleted) and its board place (null when it does not count).
 */
export async function getScoreWindow(list: ScoreListQuery, offset: number, limit: number): Promise<ListedScore[]> {
  const rows = (await query(db().all(scoreWindowStatement(list, offset, limit)))) as unknown[][];
  return rows.map(boardRow);
}

export interface ScoreListState {
  /** The list on screen, or null before the first. */
  shown: ScoreListQuery | null;
  /** How many rows it holds; null until counted. */
  count: number | null;
  /** Fetched rows by page number (row index / PAGE_ROWS). */
  pages: Record<number, ListedScore[]>;
  error: string | null;
  /** Starts showing a list: counts it and fetches its first page. */
  show(list: ScoreListQuery): Promise<void>;
  /** Fetches the pages holding rows `first` to `last` that are not in yet. */
  want(first: number, last: number): Promise<void>;
  /** Counts again and fetches again the pages in view, when the list is of one of these games. */
  reload(games: string[]): Promise<void>;
}

const sameList = (a: ScoreListQuery | null, b: ScoreListQuery) => a !== null && a.game === b.game && a.rule === b.rule && a.player === b.player;
const pagesOf = (first: number, last: number) => Array.from({ length: Math.floor(last / PAGE_ROWS) - Math.floor(first / PAGE_ROWS) + 1 }, (_, i) => Math.floor(first / PAGE_ROWS) + i);
const FAILED = "Failed to fetch game scores";

// The pages from the first to the last asked for, in one statement: each statement ranks the
// board once, so a view across a page boundary costs one ranking, not two.
async function fetchPages(list: ScoreListQuery, pages: number[]): Promise<Record<number, ListedScore[]>> {
  if (pages.length === 0) return {};
  const from = Math.min(...pages);
  const rows = await getScoreWindow(list, from * PAGE_ROWS, (Math.max(...pages) - from + 1) * PAGE_ROWS);
  return Object.fromEntries(pages.map((page) => [page, rows.slice((page - from) * PAGE_ROWS, (page - from + 1) * PAGE_ROWS)]));
}

// Answers of an older list or an older reload are dropped: each bumps the generation.
let generation = 0;
let pending = new Set<number>();
let inView = { first: 0, last: 0 };

export const useScoreList = create<ScoreListState>()((set, get) => {
  const failed = (failure: unknown) => {
    console.error("Failed to fetch game scores:", failure);
    set({ error: FAILED });
  };

  return {
    shown: null,
    count: null,
    pages: {},
    error: null,

    show: async (list) => {
      const mine = ++generation;
      pending = new Set([0]);
      inView = { first: 0, last: 0 };
      set({ shown: list, count: null, pages: {}, error: null });
      try {
        const [count, pages] = await Promise.all([countScores(list.game, list.player), fetchPages(list, [0])]);
        if (mine === generation) set({ count, pages });
      } catch (failure) {
        if (mine === generation) failed(failure);
      } finally {
        if (mine === generation) pending.delete(0);
      }
    },

    want: async (first, last) => {
      const { shown, pages } = get();
      if (!shown) return;
      inView = { first, last };
      const near = (page: number) => page >= Math.floor(first / PAGE_ROWS) - KEPT_PAGES && page <= Math.floor(last / PAGE_ROWS) + KEPT_PAGES;
      const missing = pagesOf(first, last).filter((page) => !Object.hasOwn(pages, page) && !pending.has(page));
      if (missing.length === 0) return;
      const mine = generation;
      for (const page of missing) pending.add(page);
      try {
        const fetched = await fetchPages(shown, missing);
        if (mine !== generation) return;
        set((state) => ({ pages: { ...Object.fromEntries(Object.entries(state.pages).filter(([page]) => near(Number(page)))), ...fetched } }));
      } catch (failure) {
        if (mine === generation) failed(failure);
      } finally {
        if (mine === generation) for (const page of missing) pending.delete(page);
      }
    },

    reload: async (games) => {
      const { shown } = get();
      if (!shown || !games.includes(shown.game)) return;
      const mine = ++generation;
      const wanted = pagesOf(inView.first, inView.last);
      pending = new Set(wanted);
      try {
        const [count, pages] = await Promise.all([countScores(shown.game, shown.player), fetchPages(shown, wanted)]);
        // The rows shown so far stay until the new ones are in, so the list does not blink.
        if (mine === generation && sameList(get().shown, shown)) set({ count, pages, error: null });
      } catch (failure) {
        if (mine === generation) failed(failure);
      } finally {
        if (mine === generation) pending = new Set();
      }
      // Rows scrolled into view while the reload ran, dropped with the older answers, come now.
      if (mine === generation) await get().want(inView.first, inView.last);
    },
  };
});

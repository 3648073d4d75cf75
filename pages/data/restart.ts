import { create } from "zustand";
import { invoke } from "../shell";
import { useExperienceStore, type ViewName } from "./experience";
import { useGameStore } from "./games";
import { usePlayerStore } from "./players";
import type { Score } from "./schema";
import { useScoreStore } from "./scores";

/**
 * Where the controller is, kept with its window by the host: a crash of the page's web process
 * loses everything the page held, the window and what it keeps survive it.
 */
export interface ScreenMemory {
  view: ViewName;
  /** The game shown in the game view, by snowflake. */
  game?: string;
  /** That view's tab. */
  tab?: string;
  /** The last score the database confirmed, as the operator read it. */
  lastScore?: { amount: number; player: string; game: string };
}

/** What the host tells a page of its window when it starts. */
export interface Recalled {
  state: ScreenMemory | null;
  /** The page came back after its web process ended unexpectedly. */
  restarted: boolean;
  /** The run's first page of this window: nothing was shown in it before. */
  first: boolean;
}

export async function recallScreen(): Promise<Recalled> {
  try {
    const recalled = await invoke<Recalled>("plugin:window|recall", {});
    const state = recalled.state && typeof recalled.state === "object" && typeof recalled.state.view === "string" ? recalled.state : null;
    return { state, restarted: recalled.restarted === true, first: recalled.first !== false };
  } catch (failure) {
    console.error("Failed to recall the screen:", failure);
    return { state: null, restarted: false, first: true };
  }
}

/** The game view's tab, as the view reports it; `resume` is the tab it starts at once for a game. */
export const useGameTab = create<{ tab: string | null; resume: { game: string; tab: string } | null }>(() => ({
  tab: null,
  resume: null,
}));

/** The tab to start the view of `game` at, once, when the screen is coming back to it. */
export function takeResumedTab(game: string | undefined): string | undefined {
  const { resume } = useGameTab.getState();
  if (!resume || resume.game !== game) return undefined;
  useGameTab.setState({ resume: null });
  return resume.tab;
}

/** The one line the operator reads after the screen came back; null when there is none. */
export const useRestartNotice = create<{ message: string | null }>(() => ({ message: null }));

const grouping = new Intl.NumberFormat("en", { maximumFractionDigits: 20 });

export function restartMessage(state: ScreenMemory | null): string {
  const last = state?.lastScore;
  return last
    ? `The screen restarted after a fault. Last confirmed score: ${grouping.format(last.amount)} for ${last.player} in ${last.game}.`
    : "The screen restarted after a fault. No score was confirmed before it.";
}

let lastScore: ScreenMemory["lastScore"];

function snapshot(): ScreenMemory {
  const { view, selected } = useExperienceStore.getState().experience;
  const memory: ScreenMemory = { view };
  if (view === "game" && "game" in selected) {
    memory.game = selected.game.snowflake;
    const tab = useGameTab.getState().tab;
    if (tab) memory.tab = tab;
  }
  if (lastScore) memory.lastScore = lastScore;
  return memory;
}

function confirmed(score: Score): void {
  const player = usePlayerStore.getState().players.find((p) => p.snowflake === score.player)?.name ?? score.player;
  const game = useGameStore.getState().games.find((g) => g.snowflake === score.game)?.name ?? score.game;
  lastScore = { amount: Number(score.amount), player, game };
}

/**
 * Keeps the host told where the screen is and of the last confirmed score, until the returned
 * function runs. A score is confirmed when the store adds it after the database stored it.
 */
export function followScreen(initial: ScreenMemory | null = null): () => void {
  lastScore = initial?.lastScore;
  let sent = "";
  const send = () => {
    const state = snapshot();
    const text = JSON.stringify(state);
    if (text === sent) return;
    sent = text;
    invoke("plugin:window|remember", { state }).catch((failure) => console.error("Failed to remember the screen:", failure));
  };
  const stops = [
    useExperienceStore.subscribe(send),
    useGameTab.subscribe(send),
    useScoreStore.subscribe((now, before) => {
      // createScore appends the stored score to the list it had.
      if (now.scores.length === before.scores.length + 1 && now.scores[before.scores.length - 1] === before.scores.at(-1)) {
        confirmed(now.scores.at(-1)!);
        send();
      }
    }),
  ];
  send();
  return () => stops.forEach((stop) => stop());
}

/** Waits until the games list holds `snowflake`; undefined after `ms`. */
function gameBySnowflake(snowflake: string, ms = 15000) {
  const find = () => useGameStore.getState().games.find((g) => g.snowflake === snowflake);
  return new Promise<ReturnType<typeof find>>((resolve) => {
    const found = find();
    if (found) return resolve(found);
    const timer = setTimeout(() => (stop(), resolve(undefined)), ms);
    const stop = useGameStore.subscribe(() => {
      const game = find();
      if (!game) return;
      clearTimeout(timer);
      stop();
      resolve(game);
    });
  });
}

/** Back to the screen the page showed before its web process ended, and says so in one line. */
export async function restoreScreen(state: ScreenMemory | null): Promise<void> {
  useRestartNotice.setState({ message: restartMessage(state) });
  if (!state) return;
  const experience = useExperienceStore.getState();
  if (state.view === "game" && state.game) {
    const game = await gameBySnowflake(state.game);
    if (!game) return;
    if (state.tab) useGameTab.setState({ resume: { game: game.snowflake, tab: state.tab } });
    experience.setExpSelected({ game });
    experience.setExpView("game");
  } else if (state.view === "player" || state.view === "roster") {
    // Their record is looked up again from the list.
    experience.setExpView(state.view === "player" ? "players" : "rosters");
  } else {
    experience.setExpView(state.view);
  }
}

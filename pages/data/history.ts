import { create } from "zustand";
import type { Score } from "./schema";

// Minimal stand-in for the session's score history, to the shared contract:
// screens that change or delete a score record the step after the store
// operation succeeded. Taking steps back belongs to the full history.

export type ScoreStep =
  | { kind: "add"; score: Score; label: string }
  | { kind: "change"; before: Score; after: Score; label: string }
  | { kind: "delete"; score: Score; label: string };

export interface ScoreHistoryState {
  steps: ScoreStep[];
  record(step: ScoreStep): void;
  undo(): Promise<string | null>;
}

export const useScoreHistory = create<ScoreHistoryState>()((set) => ({
  steps: [],
  record: (step) => set((state) => ({ steps: [...state.steps, step].slice(-50) })),
  undo: async () => "Nothing to undo",
}));

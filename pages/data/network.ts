import { create } from "zustand";
import { invoke, listen } from "../shell";

/** A browser following a board. */
export interface NetworkViewer {
  address: string;
  /** The game's snowflake. */
  game: string;
  /** Milliseconds since the epoch. */
  since: number;
}

/** The board server as the host reports it. */
export interface NetworkState {
  enabled: boolean;
  /** Empty: every local address. */
  address: string;
  port: number;
  /**
   * Why it does not listen though it was turned on ("cannot listen on …"), or why it accepts no one
   * for now ("stopped: …", it tries again by itself); empty otherwise.
   */
  failure: string;
  viewers: NetworkViewer[];
  /** The machine's addresses a browser elsewhere may use. */
  hosts: string[];
}

export const DEFAULT_BOARD_PORT = 8787;

/**
 * The board server as the host has it. The controller's first call after the program starts turns
 * it back on when the operator left it on.
 */
export function networkState(): Promise<NetworkState> {
  return invoke<NetworkState>("network_state");
}

/** Turns the board server on or off and keeps the switch with the address and port for the next start. */
export function setNetwork(enabled: boolean, address: string, port: number): Promise<NetworkState> {
  return invoke<NetworkState>("network_set", { enabled, address, port });
}

/** The path of a game's board, made on first use; `renew` replaces it, dropping every viewer of the old one. */
export async function boardPath(game: string, renew = false): Promise<string> {
  const answer = await invoke<{ path: string }>("board_link", { game, renew });
  return answer.path;
}

/** The full address of a board for a browser elsewhere. */
export function boardUrl(state: NetworkState, path: string): string {
  const host = state.address !== "" ? (state.address.includes(":") ? `[${state.address}]` : state.address) : state.hosts[0] ?? "localhost";
  return `http://${host}:${state.port}${path}`;
}

/** Calls `handler` when viewers come or go; returns the function that stops it. */
export function onViewersChanged(handler: () => void): () => void {
  return listen("network:viewers", handler);
}

/** The controller's one line about the board server; empty while it is off and nothing went wrong. */
export function networkLine(state: NetworkState | null): string {
  if (!state) return "";
  if (state.enabled && state.failure) return `Boards on the network ${state.failure}`;
  if (state.enabled) return `Boards on the network are on, port ${state.port}`;
  if (state.failure) return `Boards on the network are off: ${state.failure}`;
  return "";
}

/** The board server's state as the controller last heard it; null until it has asked. */
export const useNetworkStore = create<{ state: NetworkState | null }>()(() => ({ state: null }));

/**
 * Asks for the board server's state now (which, the first time after the program starts, turns it
 * back on when the operator left it on) and again whenever it changes; returns the function that
 * stops following.
 */
export function followNetwork(): () => void {
  const load = () =>
    networkState().then(
      (state) => useNetworkStore.setState({ state }),
      (failure) => console.error("Boards on the network:", failure),
    );
  void load();
  return onViewersChanged(() => void load());
}

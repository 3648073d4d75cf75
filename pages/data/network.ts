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
  /** Why it does not listen though it was turned on; empty otherwise. */
  failure: string;
  viewers: NetworkViewer[];
  /** The machine's addresses a browser elsewhere may use. */
  hosts: string[];
}

export const DEFAULT_BOARD_PORT = 8787;

export function networkState(): Promise<NetworkState> {
  return invoke<NetworkState>("network_state");
}

/** Turns the board server on or off and keeps the address and port. */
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

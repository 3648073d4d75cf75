// The host injects this object into every page before any page script runs.
export interface ShellTransport {
  /** Resolves with the host's JSON value or rejects with the host's refusal text. */
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  /** Calls `handler` with each host event named `event`; the returned function stops it. */
  listen(event: string, handler: (payload: unknown) => void): () => void;
  /** The window's label as the host knows it. */
  readonly label: string;
}

declare global {
  interface Window {
    shell: ShellTransport;
  }
}

import type {} from "./types";

/**
 * Calls `handler` with the payload of every host event named `event` (for example the bridge's
 * announcement of committed changes) until the returned function is called. Events come on the
 * page's own thread, in the order the host sent them; a page that was still loading misses them,
 * so reload what the event names rather than expecting every one.
 */
export function listen<T = unknown>(event: string, handler: (payload: T) => void): () => void {
  return window.shell.listen(event, handler as (payload: unknown) => void);
}

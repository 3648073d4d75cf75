// Screens reach the window shell through here, never through the transport.
import type { Subscribe } from "./changes";

export { currentWindow, type CurrentWindow } from "../shell";

type Listening = { listen?: Subscribe };

/** Hears the host's events; a transport without events leaves the timers to do the work. */
export const listenToHost: Subscribe = (event, handler) => {
  const listen = (window.shell as Listening).listen;
  return listen ? listen(event, handler) : () => {};
};

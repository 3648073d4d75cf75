// Screens reach the window shell through here, never through the transport.
import type { Subscribe } from "./changes";
import { listen } from "../shell";

export { currentWindow, type CurrentWindow } from "../shell";

/** Hears the host's events. */
export const listenToHost: Subscribe = (event, handler) => listen(event, handler);

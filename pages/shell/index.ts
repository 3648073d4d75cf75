export { invoke } from "./invoke";
export { listen } from "./listen";
export { currentWindow, type CurrentWindow } from "./window";
export type { ShellTransport } from "./types";

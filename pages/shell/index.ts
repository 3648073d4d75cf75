export { invoke } from "./invoke";
export { currentWindow, type CurrentWindow } from "./window";
export type { ShellTransport } from "./types";

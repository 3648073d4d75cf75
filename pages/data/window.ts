// Screens reach the window shell through here, never through the transport.
export { currentWindow, type CurrentWindow } from "../shell";

import { invoke } from "./invoke";

export interface CurrentWindow {
  readonly label: string;
  isFullscreen(): Promise<boolean>;
  setFullscreen(flag: boolean): Promise<null>;
}

/** The window this page runs in; the host acts on the calling window. */
export function currentWindow(): CurrentWindow {
  return {
    label: window.shell.label,
    isFullscreen: () => invoke<boolean>("plugin:window|is_fullscreen", {}),
    setFullscreen: (flag) => invoke<null>("plugin:window|set_fullscreen", { value: flag }),
  };
}

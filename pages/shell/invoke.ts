import type {} from "./types";

/**
 * Sends one command to the host. A refusal arrives as the host's plain text, not
 * an Error, and is passed on unchanged so callers can show it as it stands.
 */
export function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  return window.shell.invoke(name, args) as Promise<T>;
}

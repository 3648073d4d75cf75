import { invoke } from "../shell";

/**
 * The path of the program's database file, for telling the operator where it is
 * when it cannot be opened. Null when the host does not say (only the controller
 * window may ask).
 */
export async function databaseFilePath(): Promise<string | null> {
  try {
    const path = await invoke<unknown>("database_path");
    return typeof path === "string" ? path : null;
  } catch {
    return null;
  }
}

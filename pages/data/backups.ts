import { invoke } from "../shell";
import { Database } from "./bridge";
import { DATABASE_URL } from "./gateway";
import type { CsvFile } from "./transfer";

// Copies of the database and the files of exports and imports. The host does the work and picks
// the files in its file chooser: a page never names a file to write.

export interface NewestScore {
  amount: number;
  player: string;
  game: string;
  at: string;
}

/** What a checked database file holds. */
export interface BackupSummary {
  path: string;
  bytes: number;
  migrations: number;
  games: number;
  players: number;
  scores: number;
  newest: NewestScore | null;
}

/** A file chosen for a restore: what it holds, or which check it failed. */
export type Inspected = BackupSummary | { path: string; refused: string };

/** "Back up now": a copy where the operator chooses; null when the chooser was cancelled. */
export function backUpNow(): Promise<BackupSummary | null> {
  return invoke("plugin:data|backup", {});
}

/** Asks for a backup file and checks it; nothing changes. Null when cancelled. */
export function chooseBackup(): Promise<Inspected | null> {
  return invoke("plugin:data|inspect", {});
}

/** Replaces the database by the file just chosen; every window reloads. */
export function restoreBackup(path: string): Promise<BackupSummary & { kept: string }> {
  return invoke("plugin:data|restore", { path });
}

/** Saves an export where the operator chooses; the saved path, or null when cancelled. */
export async function saveCsv(file: CsvFile): Promise<string | null> {
  const saved = await invoke<{ path: string } | null>("plugin:data|save_text", { name: file.name, text: file.text });
  return saved?.path ?? null;
}

/** The bytes of a file the operator chooses (decoding is the importer's); null when cancelled. */
export async function openImportFile(): Promise<{ path: string; bytes: Uint8Array } | null> {
  const file = await invoke<{ path: string; bytes: string } | null>("plugin:data|open_text", {});
  if (!file) return null;
  return { path: file.path, bytes: fromBase64(file.bytes) };
}

// The engine's own decoder where it has one: no binary string on the way.
function fromBase64(text: string): Uint8Array {
  const typed = Uint8Array as { fromBase64?: (text: string) => Uint8Array };
  if (typed.fromBase64) return typed.fromBase64(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

const DAILY_KEY = "backup.daily";

/** Whether the daily copies are on (they are unless turned off). */
export async function dailyBackupsOn(): Promise<boolean> {
  const rows = await Database.get(DATABASE_URL).select<{ value: string | null }>(
    "select value from settings where key = ?",
    [DAILY_KEY],
  );
  return rows[0]?.value !== "off";
}

export async function setDailyBackups(on: boolean): Promise<void> {
  await Database.get(DATABASE_URL).execute(
    "insert into settings (key, value) values (?, ?) on conflict (key) do update set value = excluded.value",
    [DAILY_KEY, on ? "on" : "off"],
  );
}

/** "12.3 MB" and the like. */
export function byteSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} bytes`;
  const units = ["KB", "MB", "GB"];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  return `${value.toFixed(value < 10 ? 1 : 0)} ${units[unit]}`;
}

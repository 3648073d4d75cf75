import { invoke } from "../shell";
import type { BackupSummary } from "./backups";

/** No database file, and the newest copy in the backups folder that passes the check. */
export interface CopyOffer {
  database: string;
  copy: BackupSummary & { date: string };
}

/** Asked before the controller opens (and so makes) the database; null when there is a file or no copy. */
export function noDatabaseButCopies(): Promise<CopyOffer | null> {
  return invoke<CopyOffer | null>("plugin:data|start_check", {}).catch(() => null);
}

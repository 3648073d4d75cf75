import type { FieldIssue } from "../../data/validation";

export type ErrorMap = Record<string, string>;

/** Field → message; a nested issue lands on its outermost field, later issues win. */
export function errorMap(issues: readonly FieldIssue[]): ErrorMap {
  const map: ErrorMap = {};
  for (const issue of issues) map[String(issue.path[0] ?? "")] = issue.message;
  return map;
}

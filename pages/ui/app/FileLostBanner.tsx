import { useDatabaseFileLost } from "../../data/fileLost";

/**
 * Across the top of the controller once the database file was taken away under the program:
 * every change from then on is refused, so the operator must know before typing more scores.
 */
export function FileLostBanner() {
  const message = useDatabaseFileLost((state) => state.message);
  if (!message) return null;
  return (
    <div
      role="alert"
      className="fixed inset-x-0 top-0 z-50 border-b-2 border-red-400 bg-red-950 px-6 py-3 text-red-50 shadow-lg"
    >
      <p className="font-bold">Changes are no longer saved</p>
      <p className="mt-1 text-sm">{message}</p>
    </div>
  );
}

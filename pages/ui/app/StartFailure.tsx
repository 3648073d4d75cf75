/** The bridge refuses with a plain text; anything else is shown by its own text. */
function failureText(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  return String(failure);
}

/**
 * What the controller shows instead of its screens when the database could not
 * be opened: why, where the file is, and what the operator can do about it. The
 * program itself neither moves nor writes anything.
 */
export function StartFailure({ failure, path }: { failure: unknown; path: string | null }) {
  return (
    <div className="flex h-full items-center justify-center bg-neutral-950 p-8 text-neutral-100">
      <div role="alert" className="w-full max-w-2xl rounded-lg border border-red-400 bg-neutral-900 p-8">
        <h1 className="text-2xl font-bold text-red-300">Scorinda could not open its database</h1>
        <p className="mt-6 text-sm text-neutral-400">The database answered:</p>
        <pre className="mt-1 whitespace-pre-wrap break-words rounded bg-black p-3 font-mono text-sm">
          {failureText(failure)}
        </pre>
        <p className="mt-6 text-sm text-neutral-400">The database file is:</p>
        <pre className="mt-1 whitespace-pre-wrap break-all rounded bg-black p-3 font-mono text-sm">
          {path ?? "(its location is not known to this window)"}
        </pre>
        <h2 className="mt-8 text-lg font-semibold">What you can do</h2>
        <ol className="mt-2 list-decimal space-y-2 pl-6 text-neutral-200">
          <li>Close Scorinda.</li>
          <li>
            Move the file aside: rename it or move it to another folder, together with any files beside it whose
            names end in "-wal" or "-shm". Keep it, as it may still hold your games, players and scores.
          </li>
          <li>Start Scorinda again: it makes a new, empty database in the same place.</li>
        </ol>
        <p className="mt-6 text-sm text-neutral-400">
          If something other than a file is in its place, or the folder cannot be written to, put that right
          instead; Scorinda has not changed or moved anything.
        </p>
      </div>
    </div>
  );
}

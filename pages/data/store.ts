/** Members every record store carries besides its lists. */
export interface OperationState {
  loading: boolean;
  error: string | null;
}

/**
 * What the operator can do something about, when the database said it: the bridge adds it to its
 * refusal after " — " (a lock held by another program, a read-only file, a full disk). Looked for
 * along an Error's `cause` chain, so a store's own message can stay as it is.
 */
export function failureCause(failure: unknown): string | null {
  for (let at = failure, depth = 0; at != null && depth < 8; depth++) {
    const text = typeof at === "string" ? at : at instanceof Error ? at.message : "";
    const mark = text.indexOf(" — ");
    if (mark >= 0) return text.slice(mark + 3);
    at = at instanceof Error ? at.cause : null;
  }
  return null;
}

/** An Error's own message; anything else (the bridge's bare refusal texts) gets the fallback. */
export function failureMessage(failure: unknown, fallback: string): string {
  return failure instanceof Error ? failure.message : fallback;
}

interface FailurePolicy<S> {
  /** Console error line, e.g. "Failed to fetch games:". */
  log: string;
  /** Text for `error` when the failure is not an Error. */
  fallback: string;
  /** Members reset on failure, e.g. an emptied list. */
  reset?: Partial<S>;
  /** Whether the caller sees the failure too. */
  passOn?: boolean;
}

type Merge<S> = (partial: Partial<S>) => void;

/**
 * The frame around every store operation: `loading` on and `error` cleared at the
 * start, `loading` off at the end whatever happens, and on failure a console line
 * plus the failure's message in `error`.
 */
export function storeOperation<S extends OperationState, T>(
  set: Merge<S>,
  policy: FailurePolicy<S> & { passOn: true },
  body: () => Promise<T>,
): Promise<T>;
export function storeOperation<S extends OperationState, T>(
  set: Merge<S>,
  policy: FailurePolicy<S> & { passOn?: false },
  body: () => Promise<T>,
): Promise<T | undefined>;
export async function storeOperation<S extends OperationState, T>(
  set: Merge<S>,
  policy: FailurePolicy<S>,
  body: () => Promise<T>,
): Promise<T | undefined> {
  set({ loading: true, error: null } as Partial<S>);
  try {
    return await body();
  } catch (failure) {
    console.error(policy.log, failure);
    set({ ...policy.reset, error: failureMessage(failure, policy.fallback) } as Partial<S>);
    if (policy.passOn) throw failure;
    return undefined;
  } finally {
    set({ loading: false } as Partial<S>);
  }
}

/** The id a record carries, or the placeholder that matches no row. */
export function idOf(record: { id?: number | null }): number {
  return record.id ?? -1;
}

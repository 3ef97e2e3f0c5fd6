// The single-slot save queue: at most one save in flight, at least 250 ms
// between saves, and only the latest pending state is written.

export const SAVE_PAUSE_MS = 250;

export interface SaveQueue<T> {
  /** Replaces the pending snapshot; resolves when the loop that writes it ends. */
  enqueueSave(snapshot: T): Promise<void>;
  /** Whether a loop is running (tests, shutdown). */
  readonly running: boolean;
}

export function createSaveQueue<T>(
  save: (snapshot: T) => Promise<unknown>,
  pause: (ms: number) => Promise<void> = (ms) => new Promise((r) => setTimeout(r, ms)),
  pauseMs = SAVE_PAUSE_MS,
): SaveQueue<T> {
  let pending: { value: T } | null = null;
  let loop: Promise<void> | null = null;

  const run = async () => {
    try {
      // Lets `loop` be assigned before anything here can settle it.
      await Promise.resolve();
      while (pending) {
        const { value } = pending;
        pending = null;
        await save(value);
        await pause(pauseMs);
      }
    } finally {
      loop = null;
    }
  };

  return {
    enqueueSave(snapshot) {
      pending = { value: snapshot };
      loop ??= run();
      return loop;
    },
    get running() {
      return loop !== null;
    },
  };
}

// The single-slot save queue: at most one save in flight, at least 250 ms
// between saves, and only the latest pending state is written.

export const SAVE_PAUSE_MS = 250;

export interface SaveQueue<T> {
  /** Replaces the pending snapshot; resolves when the loop that writes it ends. */
  enqueueSave(snapshot: T): Promise<void>;
  /**
   * Writes what is pending without waiting out the pause (the page is going
   * away), also a state a failed save left pending; still never more than
   * one save in flight.
   */
  flush(): Promise<void>;
  /** Whether a loop is running (tests, shutdown). */
  readonly running: boolean;
}

export function createSaveQueue<T>(
  save: (snapshot: T) => Promise<unknown>,
  pause: (ms: number) => Promise<void> = (ms) => new Promise((r) => setTimeout(r, ms)),
  pauseMs = SAVE_PAUSE_MS,
  settle?: () => Promise<void>,
): SaveQueue<T> {
  let pending: { value: T } | null = null;
  let loop: Promise<void> | null = null;
  let hurry = false;
  let endPause: (() => void) | null = null;

  const run = async () => {
    try {
      // Lets `loop` be assigned before anything here can settle it.
      await Promise.resolve();
      while (pending) {
        // Writing waits until the change is on screen (unless the page is going away).
        if (settle && !hurry) {
          await new Promise<void>((resolve) => {
            endPause = resolve;
            void settle().then(resolve);
          });
          endPause = null;
        }
        const { value } = pending;
        pending = null;
        await save(value);
        if (hurry) continue;
        await new Promise<void>((resolve) => {
          endPause = resolve;
          void pause(pauseMs).then(resolve);
        });
        endPause = null;
      }
    } finally {
      loop = null;
      hurry = false;
    }
  };

  return {
    enqueueSave(snapshot) {
      pending = { value: snapshot };
      loop ??= run();
      return loop;
    },
    flush() {
      // A state left pending by a failed save is written too: the page may
      // not see another change before it goes away.
      if (!loop && !pending) return Promise.resolve();
      hurry = true;
      endPause?.();
      loop ??= run();
      return loop;
    },
    get running() {
      return loop !== null;
    },
  };
}

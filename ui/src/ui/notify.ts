// Notices (toasts). Their library loads on first use or once the shell has
// painted, whichever comes first; a notice raised before it is in waits for
// it instead of being lost.
import type * as Sonner from "sonner";

type Library = typeof Sonner;
type Options = Parameters<Library["toast"]>[1];

let library: Library | null = null;
let loading: Promise<Library> | null = null;
const waiting: ((l: Library) => void)[] = [];
let arrived: (l: Library) => void = () => undefined;
const arrival = new Promise<Library>((resolve) => (arrived = resolve));

export function loadNotices(): Promise<Library> {
  loading ??= import("sonner").then(
    (l) => {
      library = l;
      arrived(l);
      for (const run of waiting.splice(0)) run(l);
      return l;
    },
    (e: unknown) => {
      // A chunk that failed to arrive is asked for again by the next notice.
      loading = null;
      throw e;
    },
  );
  return loading;
}

// The library once it is in; the host of the notices renders on it.
export function noticesArrived(): Promise<Library> {
  return arrival;
}

export function loadedNotices(): Library | null {
  return library;
}

function send(run: (t: Library["toast"]) => void): void {
  if (library) return run(library.toast);
  waiting.push((l) => run(l.toast));
  loadNotices().catch(() => undefined);
}

export const toast = Object.assign(
  (message: string, options?: Options): void => send((t) => void (options ? t(message, options) : t(message))),
  {
    success: (message: string, options?: Options): void =>
      send((t) => void (options ? t.success(message, options) : t.success(message))),
    error: (message: string, options?: Options): void =>
      send((t) => void (options ? t.error(message, options) : t.error(message))),
    dismiss: (id?: string | number): void => send((t) => void t.dismiss(id)),
  },
);

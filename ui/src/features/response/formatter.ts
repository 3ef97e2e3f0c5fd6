// The one shared formatting worker, created on first use. Each request carries
// a number; the answer with that number resolves it. The web view does not start
// a Worker from the app's own scheme, so the worker's built script is fetched
// and started from a blob: copy (the policy allows worker-src blob:).
import workerUrl from "./format.worker.ts?worker&url";
import { prettyJson } from "./prettyJson";
import { withOffsets, type FormattedBody } from "./body";

type Pending = { resolve: (body: FormattedBody) => void; text: string; pretty: boolean };

let worker: Promise<Worker | null> | null = null;
let nextId = 0;
const pending = new Map<number, Pending>();

function formatHere(text: string, pretty: boolean): FormattedBody {
  return withOffsets(pretty ? (prettyJson(text) ?? text) : text);
}

async function startWorker(): Promise<Worker | null> {
  if (typeof Worker === "undefined" || typeof fetch === "undefined") return null;
  try {
    const source = await (await fetch(workerUrl)).text();
    const blobUrl = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
    const w = new Worker(blobUrl, { type: "module" });
    w.onmessage = (event: MessageEvent<{ id: number; text: string; offsets: Uint32Array }>) => {
      const p = pending.get(event.data.id);
      if (!p) return;
      pending.delete(event.data.id);
      p.resolve({ text: event.data.text, offsets: event.data.offsets });
    };
    w.onerror = () => {
      // A worker that cannot run: finish what is pending here and stop using it.
      worker = Promise.resolve(null);
      for (const [id, p] of pending) {
        pending.delete(id);
        p.resolve(formatHere(p.text, p.pretty));
      }
    };
    return w;
  } catch {
    return null;
  }
}

/** Formats off the interface thread; falls back to this thread when no worker can start. */
export async function formatBody(text: string, pretty: boolean): Promise<FormattedBody> {
  worker ??= startWorker();
  const w = await worker;
  if (!w) return formatHere(text, pretty);
  const id = ++nextId;
  return new Promise((resolve) => {
    pending.set(id, { resolve, text, pretty });
    w.postMessage({ id, text, pretty });
  });
}

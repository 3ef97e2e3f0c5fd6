// Previews run on one worker so a 10 MiB paste never holds the window. The web
// view does not start a Worker from the app's own scheme, so the worker's
// built script is fetched once and started from a blob: copy (the policy
// allows worker-src blob:). An abandoned preview stops its worker outright: a
// dry run cannot be interrupted any other way, and the next one starts afresh.
import workerUrl from "./preview.worker.ts?worker&url";
import { CancelledError } from "../../core";
import { importLocally } from "./importLocally";
import { ImportValidationError, summaryOf, type ImportSummary } from "./rules";

interface Job {
  workspaceId: string;
  text: string;
  resolve: (summary: ImportSummary) => void;
  reject: (error: Error) => void;
}

type Answer =
  { id: number; summary: ImportSummary } | { id: number; error: { message: string; status?: number; code?: string } };

let blobUrl: Promise<string | null> | null = null;
let worker: Worker | null = null;
let workerFailed = false;
let nextId = 0;
const jobs = new Map<number, Job>();

function fromAnswer(error: { message: string; status?: number; code?: string }): Error {
  if (typeof error.status === "number" && typeof error.code === "string")
    return new ImportValidationError(error.message, error.status, error.code);
  return new Error(error.message || "Something went wrong.");
}

function runHere(job: Job): void {
  // Yield first, so the caller's busy line paints before the work.
  setTimeout(() => {
    try {
      job.resolve(summaryOf(importLocally(job.workspaceId, job.text, true)));
    } catch (e) {
      job.reject(e instanceof Error ? e : new Error(String(e)));
    }
  }, 0);
}

async function workerSource(): Promise<string | null> {
  if (typeof Worker === "undefined" || typeof fetch === "undefined" || typeof URL.createObjectURL !== "function")
    return null;
  try {
    const source = await (await fetch(workerUrl)).text();
    return URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
  } catch {
    return null;
  }
}

function startWorker(url: string): Worker | null {
  try {
    const w = new Worker(url, { type: "module" });
    w.onmessage = (event: MessageEvent<Answer>) => {
      const job = jobs.get(event.data.id);
      if (!job) return;
      jobs.delete(event.data.id);
      if ("summary" in event.data) job.resolve(event.data.summary);
      else job.reject(fromAnswer(event.data.error));
    };
    w.onerror = () => {
      // A worker that cannot run: finish what is pending here and stop using it.
      workerFailed = true;
      w.terminate();
      if (worker === w) worker = null;
      const waiting = [...jobs.values()];
      jobs.clear();
      for (const job of waiting) runHere(job);
    };
    return w;
  } catch {
    return null;
  }
}

function stopWorker(): void {
  worker?.terminate();
  worker = null;
}

/**
 * A dry run of the import of `text`, off this thread when a worker can run.
 * Aborting the signal abandons it: the promise rejects with a cancellation.
 */
export async function previewImport(workspaceId: string, text: string, signal?: AbortSignal): Promise<ImportSummary> {
  if (signal?.aborted) throw new CancelledError();
  blobUrl ??= workerSource();
  const url = await blobUrl;
  if (signal?.aborted) throw new CancelledError();
  return new Promise<ImportSummary>((resolve, reject) => {
    const id = ++nextId;
    const job: Job = { workspaceId, text, resolve, reject };
    const onAbort = () => {
      // Settles now; an answer that still comes is ignored.
      reject(new CancelledError());
      if (!jobs.delete(id)) return;
      // The worker may be busy with this very job: stop it and hand what
      // else waits to a fresh one.
      stopWorker();
      for (const [otherId, other] of jobs) post(otherId, other);
    };
    const settle =
      <T>(fn: (v: T) => void) =>
      (v: T) => {
        signal?.removeEventListener("abort", onAbort);
        fn(v);
      };
    job.resolve = settle(resolve);
    job.reject = settle(reject);
    signal?.addEventListener("abort", onAbort, { once: true });
    const post = (jobId: number, j: Job) => {
      if (url && !workerFailed) worker ??= startWorker(url);
      if (!worker) {
        jobs.delete(jobId);
        runHere(j);
        return;
      }
      worker.postMessage({ id: jobId, workspaceId: j.workspaceId, text: j.text });
    };
    jobs.set(id, job);
    post(id, job);
  });
}

/** Whether a preview worker is alive (tests check an abandoned one is gone). */
export function previewWorkerRunning(): boolean {
  return worker !== null;
}

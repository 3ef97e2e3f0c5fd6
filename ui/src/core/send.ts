// The send of one draft: preparation, the native Send, and the records the
// tab and the history keep.
import {
  GUEST_WORKSPACE_ID,
  copyRows,
  makeHistoryId,
  type Collection,
  type Draft,
  type Environment,
  type HistoryEntry,
  type Snapshot,
} from "./documents";
import { ErrorCode } from "./error-codes";
import { CancelledError, callNative, isCancelled, NativeError, SOMETHING_WENT_WRONG } from "./native";
import { PreparationError, prepareRequest, type SendHeader } from "./prepare";
import type { Phase, ResponseRecord, TabError, TabErrorCode } from "./state";

/** The native send response. */
export interface NativeResponse {
  status: number;
  headers: SendHeader[];
  body: string;
  encoding: string;
  durationMs: number;
  sizeBytes: number;
  phases: Phase[];
  redirectBlocked?: string;
}

export function toResponseRecord(r: NativeResponse): ResponseRecord {
  const headers = (r.headers ?? []).map((h) => ({ key: h.name, value: h.value, enabled: true }));
  const record: ResponseRecord = {
    status: r.status,
    headers,
    body: r.body ?? "",
    encoding: r.encoding === "base64" ? "base64" : "utf-8",
    timeMs: Math.round(r.durationMs ?? 0),
    phases: (r.phases ?? []).map((p) => ({ name: p.name, ms: p.ms })),
    sizeBytes: r.sizeBytes ?? 0,
    location: headers.find((h) => h.key === "location")?.value ?? "",
  };
  if (r.redirectBlocked) record.redirectBlocked = r.redirectBlocked;
  return record;
}

// The codes a tab shows as they are; any other failure of the send reads as upstream.
const KEPT_CODES: ReadonlySet<string> = new Set([
  ErrorCode.timeout,
  ErrorCode.responseTooLarge,
  ErrorCode.tooManyRedirects,
]);

/** The failure kept in the tab. */
export function tabErrorOf(failure: unknown): TabError {
  if (failure instanceof PreparationError) return { message: failure.message, code: ErrorCode.upstream };
  if (failure instanceof NativeError) {
    const code: TabErrorCode = KEPT_CODES.has(failure.code) ? (failure.code as TabErrorCode) : ErrorCode.upstream;
    return { message: failure.message, code };
  }
  const text = failure instanceof Error ? failure.message : typeof failure === "string" ? failure : "";
  return { message: text !== "" ? text : SOMETHING_WENT_WRONG, code: ErrorCode.error };
}

/** The request as it was sent, before variables were filled; never any auth. */
export function snapshotOf(d: Draft): Snapshot {
  return {
    method: d.method,
    url: d.url,
    params: copyRows(d.params),
    headers: copyRows(d.headers),
    body: { mode: d.body.mode, content: d.body.content },
    auth: { type: "none" },
  };
}

export function makeHistoryEntry(
  snapshot: Snapshot,
  response: ResponseRecord,
  requestId: string | undefined,
  at: Date = new Date(),
): HistoryEntry {
  const entry: HistoryEntry = {
    id: makeHistoryId(),
    userId: "",
    workspaceId: GUEST_WORKSPACE_ID,
    status: response.status,
    timeMs: response.timeMs,
    sizeBytes: response.sizeBytes,
    snapshot,
    at: at.toISOString(),
  };
  if (requestId !== undefined) entry.requestId = requestId;
  return entry;
}

/**
 * Prepares and sends a draft. Resolves with the response record; rejects with
 * a PreparationError, a NativeError (code kept or `upstream`), or a
 * CancelledError.
 */
export async function sendDraft(
  draft: Draft,
  environment: Environment | null,
  collection: Collection | null,
  signal: AbortSignal,
): Promise<ResponseRecord> {
  const request = prepareRequest(draft, environment, collection);
  try {
    const response = await callNative<NativeResponse | null>("Send", [request], signal);
    // The host answers null for a call it saw cancelled.
    if (response === null || response === undefined) throw new CancelledError();
    return toResponseRecord(response);
  } catch (e) {
    if (isCancelled(e)) throw e;
    if (e instanceof NativeError) {
      throw new NativeError(e.message, KEPT_CODES.has(e.code) ? e.code : ErrorCode.upstream);
    }
    throw e;
  }
}

/** "curl …" in the URL field is offered as an import, never sent. */
export function looksLikeCurl(url: string): boolean {
  return /^curl\s/i.test(url.trim());
}

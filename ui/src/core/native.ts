// The only road to the native side: native methods called by name, their
// failures turned into NativeError, cancellation through an abort signal.
import { ErrorCode } from "./error-codes";

export const SOMETHING_WENT_WRONG = "Something went wrong.";
export const CANCELLED_MESSAGE = "The request was cancelled.";

export type NativeMethod =
  | "Send"
  | "Load"
  | "Save"
  | "SaveFile"
  | "Account"
  | "CheckAccount"
  | "SignIn"
  | "StartEmailCode"
  | "VerifyEmailCode"
  | "SignOut"
  | "WebApp"
  | "OpenSignUp"
  | "OpenForgotPassword";

export class NativeError extends Error {
  readonly code: string;
  constructor(message: string, code: string = ErrorCode.native) {
    super(message);
    this.name = "NativeError";
    this.code = code;
  }
}

/** The abort kind of failure: a call the interface cancelled. Never shown as an error. */
export class CancelledError extends Error {
  constructor(message = CANCELLED_MESSAGE) {
    super(message);
    this.name = "AbortError";
  }
}

export function isCancelled(e: unknown): boolean {
  return e instanceof CancelledError || (e instanceof Error && e.name === "AbortError");
}

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null;
}

/**
 * Reads any failure as a NativeError: the record's string `code` (else
 * "native"), the record's string `message`, else the failure's own text, else
 * "Something went wrong.".
 */
export function toNativeError(failure: unknown): NativeError {
  if (failure instanceof NativeError) return failure;
  let record: Record<string, unknown> | undefined;
  let ownText = "";
  if (failure instanceof Error) {
    ownText = failure.message;
    const cause = (failure as { cause?: unknown }).cause;
    if (isRecord(cause)) record = cause;
  } else if (typeof failure === "string") {
    // Bridges may hand over the error object as JSON text.
    try {
      const parsed: unknown = JSON.parse(failure);
      if (isRecord(parsed)) record = parsed;
    } catch {
      /* plain text */
    }
    if (!record) ownText = failure;
  } else if (isRecord(failure)) {
    record = failure;
  }
  const code = typeof record?.code === "string" && record.code !== "" ? record.code : ErrorCode.native;
  const recordText = typeof record?.message === "string" ? record.message : "";
  const message = recordText !== "" ? recordText : ownText !== "" ? ownText : SOMETHING_WENT_WRONG;
  return new NativeError(message, code);
}

const LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g;

/**
 * JSON text for the host. Its parser refuses half a surrogate pair, which
 * would fail the whole call (every later Save too), so such a code unit
 * travels as U+FFFD. JSON.stringify writes a lone surrogate as a `\udXXX`
 * escape and a whole pair as itself, so the slow pass runs only when needed.
 */
/** An argument already written as host JSON (by `hostJson`), sent as it stands. */
export class JsonText {
  constructor(readonly text: string) {}
}

export function hostJson(value: unknown): string {
  if (value instanceof JsonText) return value.text;
  if (Array.isArray(value) && value.some((v) => v instanceof JsonText))
    return `[${value.map((v: unknown) => (v === undefined ? "null" : hostJson(v))).join(",")}]`;
  const text = (JSON.stringify(value) as string | undefined) ?? "null";
  if (!text.includes("\\ud")) return text;
  return JSON.stringify(value, (_key, v: unknown) => (typeof v === "string" ? v.replace(LONE_SURROGATE, "\ufffd") : v));
}

// Documents are never changed in place (every change makes a new object), so
// the text written for one stays right for as long as the object lives.
const documentTexts = new WeakMap<object, string>();

/** `hostJson` of a document, written once per document object. */
export function documentJson(doc: unknown): string {
  if (typeof doc !== "object" || doc === null) return hostJson(doc);
  let text = documentTexts.get(doc);
  if (text === undefined) {
    text = hostJson(doc);
    documentTexts.set(doc, text);
  }
  return text;
}

/**
 * How calls reach the host. A call rejects with the error record (or text).
 * Ids are numbers: the WebKit bridge accepts no other.
 */
export interface Transport {
  call(id: number, method: NativeMethod, args: readonly unknown[]): Promise<unknown>;
  cancel(id: number): void;
}

interface WebkitHandler {
  postMessage(message: string): Promise<unknown>;
}

function webkitHandler(): WebkitHandler | undefined {
  const w = globalThis as unknown as { webkit?: { messageHandlers?: { pelkan?: WebkitHandler } } };
  return w.webkit?.messageHandlers?.pelkan;
}

// Calls the page's head made before this script ran, by method and arguments
// ('"main.App.Load",[false]'); each answer is taken once.
type EarlyCalls = Record<string, Promise<unknown> | undefined>;

function takeEarly(key: string): Promise<unknown> | undefined {
  const early = (globalThis as { __pelkanEarly?: EarlyCalls }).__pelkanEarly;
  const reply = early?.[key];
  if (reply) delete early[key];
  return reply;
}

function readReply(reply: unknown): unknown {
  const parsed: unknown = typeof reply === "string" ? JSON.parse(reply) : reply;
  if (isRecord(parsed) && "error" in parsed) throw parsed.error ?? SOMETHING_WENT_WRONG;
  if (isRecord(parsed) && "ok" in parsed) return parsed.ok;
  return null;
}

/** The WebKit bridge: the reply is JSON text, {"ok": result} or {"error": {…}}. */
export function webkitTransport(handler: WebkitHandler): Transport {
  return {
    async call(id, method, args) {
      const name = `main.App.${method}`;
      const argsJson = hostJson(args);
      const head = hostJson({ id, method: name });
      const reply =
        takeEarly(`${JSON.stringify(name)},${argsJson}`) ??
        handler.postMessage(`${head.slice(0, -1)},"args":${argsJson}}`);
      return readReply(await reply);
    },
    cancel(id) {
      void handler.postMessage(JSON.stringify({ cancel: id })).catch(() => undefined);
    },
  };
}

/** The test host: POST /native/<Method> with the page's token. */
export function testHostTransport(token: string, base = ""): Transport {
  const headers = (id: number) => ({
    "Content-Type": "application/json",
    "X-Pelkan-Token": token,
    "X-Pelkan-Call": String(id),
  });
  return {
    async call(id, method, args) {
      const res = await fetch(`${base}/native/${method}`, {
        method: "POST",
        headers: headers(id),
        body: hostJson(args),
      });
      const text = await res.text();
      let body: unknown;
      try {
        body = text === "" ? null : JSON.parse(text);
      } catch {
        body = text;
      }
      if (res.ok) return body;
      throw isRecord(body) ? body : typeof body === "string" && body !== "" ? body : `HTTP ${res.status}`;
    },
    cancel(id) {
      void fetch(`${base}/cancel/${id}`, { method: "POST", headers: headers(id) }).catch(() => undefined);
    },
  };
}

/** No host at all (a plain browser tab): every call fails plainly. */
const missingTransport: Transport = {
  call() {
    return Promise.reject({ message: "the native bridge is not available" });
  },
  cancel() {},
};

function pickTransport(): Transport {
  const handler = webkitHandler();
  if (handler) return webkitTransport(handler);
  const search = (globalThis as { location?: { search?: string } }).location?.search ?? "";
  const token = new URLSearchParams(search).get("token");
  if (token) return testHostTransport(token);
  return missingTransport;
}

let transport: Transport | undefined;
let nextCall = 0;

/** Replaces the transport (tests, benchmarks). */
export function setTransport(t: Transport | undefined): void {
  transport = t;
}

function currentTransport(): Transport {
  transport ??= pickTransport();
  return transport;
}

export function callNative<T = unknown>(
  method: NativeMethod,
  args: readonly unknown[] = [],
  signal?: AbortSignal,
): Promise<T> {
  if (signal?.aborted) return Promise.reject(new CancelledError());
  const t = currentTransport();
  nextCall += 1;
  const id = nextCall;
  return new Promise<T>((resolve, reject) => {
    let settled = false;
    const onAbort = () => {
      if (settled) return;
      settled = true;
      t.cancel(id);
      reject(new CancelledError());
    };
    signal?.addEventListener("abort", onAbort, { once: true });
    t.call(id, method, args).then(
      (value) => {
        signal?.removeEventListener("abort", onAbort);
        if (settled) return;
        settled = true;
        resolve(value as T);
      },
      (failure: unknown) => {
        signal?.removeEventListener("abort", onAbort);
        if (settled) return;
        settled = true;
        reject(toNativeError(failure));
      },
    );
  });
}

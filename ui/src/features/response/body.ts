// Pure helpers of the response viewer: line offsets, search, formats, preview and file names.

/** Start of each line; a typed array when it comes from the worker. */
export type Offsets = ArrayLike<number>;

export interface FormattedBody {
  text: string;
  offsets: Offsets;
}

export const largeBody = 262_144;
export const lineHeight = 20;
export const rowsAbove = 6;
export const rowsBelow = 12;
export const defaultViewport = 320;
export const matchLimit = 5000;

/** Start of every line: 0, then i + 1 for each line feed at i. */
export function lineOffsets(text: string): number[] {
  const offsets = [0];
  let i = text.indexOf("\n");
  while (i !== -1) {
    offsets.push(i + 1);
    i = text.indexOf("\n", i + 1);
  }
  return offsets;
}

export function withOffsets(text: string): FormattedBody {
  return { text, offsets: lineOffsets(text) };
}

export function lineText(body: FormattedBody, k: number): string {
  const start = body.offsets[k] ?? body.text.length;
  const next = body.offsets[k + 1];
  return body.text.slice(start, next === undefined ? body.text.length : next - 1);
}

/** Index of the last line whose start is at or before position p. */
export function lineOf(offsets: Offsets, p: number): number {
  let lo = 0;
  let hi = offsets.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if ((offsets[mid] as number) <= p) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

export interface Match {
  line: number;
  column: number;
}

/**
 * The text in lower case, each character where it was: a character whose
 * lower case is longer (the dotted capital I) stays as it is, so positions
 * found in the result are positions in the text.
 */
export function lowerInPlace(text: string): string {
  const lower = text.toLowerCase();
  if (lower.length === text.length) return lower;
  const parts: string[] = [];
  for (const c of text) {
    const l = c.toLowerCase();
    parts.push(l.length === c.length ? l : c);
  }
  return parts.join("");
}

/** Case-insensitive, non-overlapping matches from the start, at most `limit`. */
export function findMatches(body: FormattedBody, query: string, limit = matchLimit): Match[] {
  if (query === "") return [];
  const hay = lowerInPlace(body.text);
  const needle = lowerInPlace(query);
  const step = Math.max(1, needle.length);
  const out: Match[] = [];
  let p = hay.indexOf(needle);
  while (p !== -1 && out.length < limit) {
    const line = lineOf(body.offsets, p);
    out.push({ line, column: p - (body.offsets[line] as number) });
    p = hay.indexOf(needle, p + step);
  }
  return out;
}

/** The window of built lines for a scroll offset and viewport height. */
export function visibleRange(lineCount: number, scrollTop: number, viewport: number): [number, number] {
  const first = Math.max(0, Math.floor(scrollTop / lineHeight) - rowsAbove);
  const end = Math.min(lineCount, first + Math.ceil(viewport / lineHeight) + rowsBelow);
  return [first, end];
}

export function centredScroll(line: number, viewport: number): number {
  return Math.max(0, line * lineHeight - (viewport - lineHeight) / 2);
}

export function formatTime(ms: number): string {
  return `${Math.max(0, Math.round(ms))} ms`;
}

export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1_048_576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1_048_576).toFixed(1)} MB`;
}

export function statusText(status: number): string {
  return status === 0 ? "Blocked" : String(status);
}

const reasons: Record<number, string> = {
  100: "Continue",
  101: "Switching Protocols",
  102: "Processing",
  103: "Early Hints",
  200: "OK",
  201: "Created",
  202: "Accepted",
  203: "Non-Authoritative Information",
  204: "No Content",
  205: "Reset Content",
  206: "Partial Content",
  207: "Multi-Status",
  208: "Already Reported",
  226: "IM Used",
  300: "Multiple Choices",
  301: "Moved Permanently",
  302: "Found",
  303: "See Other",
  304: "Not Modified",
  305: "Use Proxy",
  307: "Temporary Redirect",
  308: "Permanent Redirect",
  400: "Bad Request",
  401: "Unauthorized",
  402: "Payment Required",
  403: "Forbidden",
  404: "Not Found",
  405: "Method Not Allowed",
  406: "Not Acceptable",
  407: "Proxy Authentication Required",
  408: "Request Timeout",
  409: "Conflict",
  410: "Gone",
  411: "Length Required",
  412: "Precondition Failed",
  413: "Content Too Large",
  414: "URI Too Long",
  415: "Unsupported Media Type",
  416: "Range Not Satisfiable",
  417: "Expectation Failed",
  418: "I'm a teapot",
  421: "Misdirected Request",
  422: "Unprocessable Content",
  423: "Locked",
  424: "Failed Dependency",
  425: "Too Early",
  426: "Upgrade Required",
  428: "Precondition Required",
  429: "Too Many Requests",
  431: "Request Header Fields Too Large",
  451: "Unavailable For Legal Reasons",
  500: "Internal Server Error",
  501: "Not Implemented",
  502: "Bad Gateway",
  503: "Service Unavailable",
  504: "Gateway Timeout",
  505: "HTTP Version Not Supported",
  506: "Variant Also Negotiates",
  507: "Insufficient Storage",
  508: "Loop Detected",
  510: "Not Extended",
  511: "Network Authentication Required",
};

/** "404 Not Found": the code with its standard reason phrase, when it has one. */
export function statusLine(status: number): string {
  const reason = reasons[status];
  return reason === undefined ? statusText(status) : `${status} ${reason}`;
}

export type StatusClass = "success" | "info" | "warning" | "danger";

export function statusClass(status: number): StatusClass {
  if (status >= 200 && status <= 299) return "success";
  if (status >= 300 && status <= 399) return "info";
  if (status >= 400 && status <= 499) return "warning";
  return "danger";
}

interface HeaderLike {
  key: string;
  value: string;
}

export function headerValue(headers: HeaderLike[], name: string): string | undefined {
  const lower = name.toLowerCase();
  return headers.find((h) => h.key.toLowerCase() === lower)?.value;
}

export function contentType(headers: HeaderLike[]): string {
  const v = headerValue(headers, "content-type");
  return v === undefined ? "" : (v.split(";", 1)[0] ?? "").trim().toLowerCase();
}

export function isTextual(type: string): boolean {
  return type.startsWith("text/") || type.includes("json") || type.includes("xml") || type.includes("javascript");
}

export function downloadName(headers: HeaderLike[]): string {
  // Media types are case-insensitive, so "Text/HTML" still saves as .html.
  const raw = (headerValue(headers, "content-type") ?? "text/plain").toLowerCase();
  if (raw.includes("json")) return "response.json";
  if (raw.includes("html")) return "response.html";
  if (raw.includes("xml")) return "response.xml";
  if (raw.startsWith("image/")) {
    const sub = raw.slice("image/".length).split(/[;+]/, 1)[0] ?? "";
    return "response." + (sub === "" ? "bin" : sub);
  }
  return "response.txt";
}

/** Strict base64 to bytes; null when the text does not decode. */
export function base64ToBytes(text: string): Uint8Array | null {
  const clean = text.replace(/\s+/g, "");
  if (clean.length % 4 !== 0 || !/^[A-Za-z0-9+/]*={0,2}$/.test(clean)) return null;
  try {
    const bin = atob(clean);
    const out = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
    return out;
  } catch {
    return null;
  }
}

export function bodyBytes(body: string, encoding: string | undefined): Uint8Array {
  if (encoding === "base64") return base64ToBytes(body) ?? new Uint8Array();
  return new TextEncoder().encode(body);
}

/** The body as text for previews: base64 decoded as UTF-8, invalid sequences replaced. */
export function previewText(body: string, encoding: string | undefined): string {
  if (encoding !== "base64") return body;
  const bytes = base64ToBytes(body);
  return bytes ? new TextDecoder("utf-8", { fatal: false }).decode(bytes) : "";
}

export function imageSource(type: string, body: string, encoding: string | undefined): string {
  if (encoding === "base64") return `data:${type};base64,${body}`;
  return `data:${type};charset=utf-8,${encodeURIComponent(body)}`;
}

export const previewPolicy = "default-src 'none'; img-src data:; style-src 'unsafe-inline'";

export function htmlPreviewDocument(text: string): string {
  return `<meta http-equiv="Content-Security-Policy" content="${previewPolicy}">` + text;
}

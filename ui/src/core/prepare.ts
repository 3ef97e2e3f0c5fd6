// Request preparation: a draft, the active environment and the draft's
// collection become the flat send request, or a message for the user.
import { ErrorCode } from "./error-codes";
import {
  bodyRows,
  encodeFormRows,
  percentEncode,
  trimSpace,
  type Collection,
  type Draft,
  type Environment,
  type KeyValueRow,
  type RequestAuth,
  type Variable,
} from "./documents";

export interface SendHeader {
  name: string;
  value: string;
}

/** The argument of the native `Send`. */
export interface SendRequest {
  method: string;
  url: string;
  headers: SendHeader[];
  body: string | null;
  hasSecrets: boolean;
}

export class PreparationError extends Error {
  readonly code = ErrorCode.upstream;
  constructor(message: string) {
    super(message);
    this.name = "PreparationError";
  }
}

export const NESTING_LIMIT = 16;
export const MESSAGES = {
  selfReference: "A variable refers to itself.",
  noUrl: "Enter a URL.",
  badUrl: "Enter a full URL, like http://localhost:3000 or https://api.example.com.",
  unknown: (name: string) => `Unknown variable '{{${name}}}'.`,
  emptySecret: (name: string) => `The secret variable '{{${name}}}' has no value.`,
} as const;

/** `{{`, optional space, a name without braces (shortest), optional space, `}}`. */
function referencePattern(): RegExp {
  return /\{\{\s*([^{}]+?)\s*\}\}/g;
}

interface Found {
  value: string;
  secret: boolean;
}

type Source = Pick<Environment, "variables"> | null | undefined;

function firstEnabled(vars: readonly Variable[] | undefined, name: string): Variable | undefined {
  return vars?.find((v) => v.enabled && v.key === name);
}

export interface Filler {
  fill(text: string): string;
  readonly usedSecret: boolean;
}

/**
 * The first enabled variable of each key, environment before collection:
 * disabled variables are skipped, so a disabled environment variable lets
 * the collection's one of the same key through.
 */
function lookupTable(environment: Source, collection: Source): Map<string, Found> {
  const table = new Map<string, Found>();
  for (const source of [environment, collection]) {
    for (const v of source?.variables ?? []) {
      if (v.enabled && !table.has(v.key)) table.set(v.key, { value: v.value ?? "", secret: v.secret });
    }
  }
  return table;
}

export function createFiller(environment: Source, collection: Source): Filler {
  let usedSecret = false;
  const table = lookupTable(environment, collection);
  const pattern = referencePattern();
  const fillAt = (text: string, depth: number): string => {
    if (!text.includes("{{")) return text;
    // Every match is collected before any replacement runs, so the nested
    // fill below may reuse the same pattern.
    return text.replace(pattern, (_whole, raw: string) => {
      // A name made of white space only still names something: "{{ }}".
      const name = trimSpace(raw) === "" ? raw : trimSpace(raw);
      const found = table.get(name);
      if (!found) throw new PreparationError(MESSAGES.unknown(name));
      if (depth >= NESTING_LIMIT) throw new PreparationError(MESSAGES.selfReference);
      if (found.secret) {
        usedSecret = true;
        if (found.value === "") throw new PreparationError(MESSAGES.emptySecret(name));
      }
      return fillAt(found.value, depth + 1);
    });
  };
  return {
    fill: (text) => fillAt(text, 0),
    get usedSecret() {
      return usedSecret;
    },
  };
}

const utf8 = new TextEncoder();

/** Standard base64 of the UTF-8 bytes of "user:password". */
export function basicCredentials(username: string, password: string): string {
  let binary = "";
  for (const b of utf8.encode(`${username}:${password}`)) binary += String.fromCharCode(b);
  return btoa(binary);
}

const URI_COMPONENT_KEEP = /^[A-Za-z0-9\-_.!~*'()]$/;

export function encodeUriComponentUtf8(text: string): string {
  return percentEncode(text, URI_COMPONENT_KEEP);
}

const SCHEME = /^[a-z][a-z0-9+.-]*:\/\//i;
// "https:\\host/x" or "http:host" already name their scheme: the URL parser
// reads them as absolute, and a prefix would turn the scheme into a host.
const WEB_SCHEME = /^https?:/i;

export function buildUrl(filled: string, params: readonly Pick<KeyValueRow, "key" | "value">[]): string {
  if (filled.trim() === "") throw new PreparationError(MESSAGES.noUrl);
  let u = filled.trim();
  if (!SCHEME.test(u) && !WEB_SCHEME.test(u)) u = `http://${u}`;
  const hash = u.indexOf("#");
  if (hash >= 0) u = u.slice(0, hash);
  if (params.length > 0) {
    const query = params.map((p) => `${encodeUriComponentUtf8(p.key)}=${encodeUriComponentUtf8(p.value)}`).join("&");
    u += (u.includes("?") ? "&" : "?") + query;
  }
  try {
    return new URL(u).href;
  } catch {
    throw new PreparationError(MESSAGES.badUrl);
  }
}

export interface FilledAuth {
  type: RequestAuth["type"];
  token: string;
  username: string;
  password: string;
  key: string;
  value: string;
  in: "header" | "query";
}

export interface AppliedAuth {
  params: KeyValueRow[];
  headers: KeyValueRow[];
  body: string | null;
}

function hasHeader(headers: readonly KeyValueRow[], name: string): boolean {
  // Compared as the send compares names: trimmed, in any case.
  const lower = trimSpace(name).toLowerCase();
  return headers.some((h) => trimSpace(h.key).toLowerCase() === lower);
}

export function applyAuth(
  params: readonly KeyValueRow[],
  headers: readonly KeyValueRow[],
  body: { mode: Draft["body"]["mode"]; content: string; rows: readonly KeyValueRow[] },
  auth: FilledAuth,
): AppliedAuth {
  const outParams = [...params];
  const outHeaders = [...headers];
  const add = (list: KeyValueRow[], key: string, value: string) => list.push({ key, value, enabled: true });
  switch (auth.type) {
    case "bearer":
      if (!hasHeader(outHeaders, "authorization") && auth.token !== "")
        add(outHeaders, "Authorization", `Bearer ${auth.token}`);
      break;
    case "basic":
      // A user name alone is a credential (API keys are often sent as the
      // user with an empty password); only both empty send nothing.
      if (!hasHeader(outHeaders, "authorization") && (auth.username !== "" || auth.password !== ""))
        add(outHeaders, "Authorization", `Basic ${basicCredentials(auth.username, auth.password)}`);
      break;
    case "apikey":
      if (auth.key !== "" && auth.value !== "") {
        if (auth.in === "query") add(outParams, auth.key, auth.value);
        else if (!hasHeader(outHeaders, auth.key)) add(outHeaders, auth.key, auth.value);
      }
      break;
    case "none":
      break;
  }
  let text: string | null;
  if (body.mode === "none") text = null;
  else if (body.mode === "form" || body.mode === "urlencoded") text = encodeFormRows(body.rows);
  else text = body.content;
  return { params: outParams, headers: outHeaders, body: text };
}

function fillRows(rows: readonly KeyValueRow[], fill: (t: string) => string): KeyValueRow[] {
  return rows
    .filter((r) => r.enabled)
    .map((r) => {
      const key = fill(r.key);
      const value = fill(r.value);
      return { ...r, key, value };
    });
}

function fillAuth(auth: RequestAuth, fill: (t: string) => string): FilledAuth {
  const filled: FilledAuth = {
    type: auth.type,
    token: "",
    username: "",
    password: "",
    key: "",
    value: "",
    in: "header",
  };
  switch (auth.type) {
    case "bearer":
      filled.token = fill(auth.token ?? "");
      break;
    case "basic":
      filled.username = fill(auth.username);
      filled.password = fill(auth.password ?? "");
      break;
    case "apikey":
      filled.key = fill(auth.key);
      filled.value = fill(auth.value ?? "");
      filled.in = auth.in;
      break;
    case "none":
      break;
  }
  return filled;
}

/** The send request for a draft, or a PreparationError. */
export function prepareRequest(
  draft: Draft,
  environment: Environment | null | undefined,
  collection: Collection | null | undefined,
): SendRequest {
  const filler = createFiller(environment, collection);
  const fill = (t: string) => filler.fill(t);
  const params = fillRows(draft.params, fill);
  const headers = fillRows(draft.headers, fill);
  const body = draft.body;
  let bodyIn: { mode: Draft["body"]["mode"]; content: string; rows: KeyValueRow[] };
  if (body.mode === "form" || body.mode === "urlencoded") {
    bodyIn = { mode: body.mode, content: body.content, rows: fillRows(bodyRows(body), fill) };
  } else if (body.mode === "json" || body.mode === "raw") {
    bodyIn = { mode: body.mode, content: fill(body.content), rows: [] };
  } else {
    bodyIn = { mode: "none", content: body.content, rows: [] };
  }
  const auth = fillAuth(draft.auth, fill);
  const applied = applyAuth(params, headers, bodyIn, auth);
  const outHeaders = applied.headers
    .filter((h) => trimSpace(h.key) !== "")
    .map((h) => ({ name: h.key, value: h.value }));
  const url = buildUrl(
    fill(draft.url),
    applied.params.filter((p) => p.key !== ""),
  );
  return {
    method: draft.method,
    url,
    headers: outHeaders,
    body: applied.body,
    hasSecrets: filler.usedSecret || draft.auth.type !== "none",
  };
}

// ---------------------------------------------------------------- preview

export type Resolution = { kind: "value"; value: string } | { kind: "secret" } | { kind: "missing" };

export type Segment =
  | { kind: "text"; text: string; start: number; end: number }
  | { kind: "reference"; text: string; name: string; resolution: Resolution; start: number; end: number };

/** The preview's rule: the environment's first variable of that key decides when enabled. */
export function resolvePreview(name: string, environment: Source, collection: Source): Resolution {
  let decider = environment?.variables.find((v) => v.key === name);
  if (!decider || !decider.enabled) decider = firstEnabled(collection?.variables, name);
  if (!decider) return { kind: "missing" };
  if (decider.secret) return { kind: "secret" };
  return { kind: "value", value: decider.value ?? "" };
}

/** Plain and reference segments of a text; `end` is exclusive. */
export function previewSegments(text: string, environment: Source, collection: Source): Segment[] {
  if (text === "") return [{ kind: "text", text: "", start: 0, end: 0 }];
  const out: Segment[] = [];
  let last = 0;
  for (const m of text.matchAll(referencePattern())) {
    const start = m.index;
    if (start > last) out.push({ kind: "text", text: text.slice(last, start), start: last, end: start });
    const name = trimSpace(m[1] ?? "");
    const end = start + m[0].length;
    out.push({
      kind: "reference",
      text: m[0],
      name,
      resolution: resolvePreview(name, environment, collection),
      start,
      end,
    });
    last = end;
  }
  if (last < text.length) out.push({ kind: "text", text: text.slice(last), start: last, end: text.length });
  return out;
}

/** The reference under a text position (start and end both included), if any. */
export function referenceAt(segments: readonly Segment[], offset: number): Segment | undefined {
  return segments.find((s) => s.kind === "reference" && offset >= s.start && offset <= s.end);
}

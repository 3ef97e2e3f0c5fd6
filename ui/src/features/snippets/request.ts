// The request every snippet target writes: the draft prepared the way the send
// prepares it, with secrets as placeholders.
import {
  basicCredentials,
  bodyRows,
  encodeFormComponent,
  encodeUriComponentUtf8,
  trimSpace,
  type Collection,
  type Draft,
  type Environment,
  type Variable,
} from "../../core";
import { createSnippetFiller, encodePieces, isKnown, joined, textPiece, type Filled } from "./fill";

export interface SnippetInput {
  method: string;
  url: string;
  params: Draft["params"];
  headers: Draft["headers"];
  body: Draft["body"];
  auth: Draft["auth"];
  /** the active environment's variables, then those of the draft's collection */
  variables: readonly Variable[];
}

export function snippetInput(
  draft: Draft,
  environment: Environment | null | undefined,
  collection: Collection | null | undefined,
): SnippetInput {
  return {
    method: draft.method,
    url: draft.url,
    params: draft.params,
    headers: draft.headers,
    body: draft.body,
    auth: draft.auth,
    variables: [...(environment?.variables ?? []), ...(collection?.variables ?? [])],
  };
}

export type SnippetHeader =
  | { kind: "plain"; name: string; value: string }
  /** Basic authentication whose credentials are not all known: each target writes its own form. */
  | { kind: "basic"; username: string; password: string };

export type SnippetBody =
  | { kind: "json"; content: string; value: unknown }
  | { kind: "text"; content: string }
  | { kind: "form"; content: string; pairs: FormPair[] };

/** One field of a form body: decoded, and the key as the form text carries it. */
export interface FormPair {
  key: string;
  value: string;
  encodedKey: string;
  encodedValue: string;
}

export interface SnippetRequest {
  method: string;
  url: string;
  headers: SnippetHeader[];
  body: SnippetBody | null;
}

// They may carry credentials the snippet must not show.
const NEVER_COPIED = new Set(["authorization", "cookie", "x-api-key"]);
const UNNAMED_API_KEY = "X-Api-Key";

function headerName(h: SnippetHeader): string {
  return h.kind === "basic" ? "authorization" : h.name.toLowerCase();
}

function hasHeader(headers: readonly SnippetHeader[], name: string): boolean {
  const lower = name.toLowerCase();
  return headers.some((h) => headerName(h) === lower);
}

// ------------------------------------------------------------------ URL

const SCHEME = /^[a-z][a-z0-9+.-]*:\/\//i;
const SLOT = "pelkanslot";

/**
 * The URL as the send builds it (default scheme, query before the fragment,
 * the URL parser's own serialisation), with the fragment kept. Pieces the
 * user must supply stand in the parse as plain words, so they survive it
 * unencoded.
 */
function buildSnippetUrl(url: Filled, query: Filled): string {
  const slots: string[] = [];
  const canSlot = !joined(url).toLowerCase().includes(SLOT) && !joined(query).toLowerCase().includes(SLOT);
  const flat = (filled: Filled) =>
    filled
      .map((p) => {
        if (p.kind === "text" || !canSlot) return p.text;
        slots.push(p.text);
        return `${SLOT}${slots.length - 1}x`;
      })
      .join("");
  // A URL that begins with a value still to be supplied may bring its own scheme.
  const opensWithValue = url.find((p) => p.text.trim() !== "")?.kind !== "text";
  let u = flat(url).trim();
  const q = flat(query);
  if (u === "") return "";
  if (!SCHEME.test(u) && !opensWithValue) u = `http://${u}`;
  const hash = u.indexOf("#");
  const fragment = hash >= 0 ? u.slice(hash) : "";
  if (hash >= 0) u = u.slice(0, hash);
  if (q !== "") u += (u.includes("?") ? "&" : "?") + q;
  if (canSlot) {
    try {
      u = new URL(u).href;
    } catch {
      // Not a URL yet (a placeholder where the port goes, say): shown as built.
    }
  }
  return (u + fragment).replace(new RegExp(`${SLOT}(\\d+)x`, "g"), (_m, i: string) => slots[Number(i)] ?? "");
}

// ------------------------------------------------------------------ JSON

/**
 * Whether the body survives being parsed and written again: numbers the
 * parser cannot hold exactly, or a "__proto__" member that an object literal
 * would swallow, keep the body as the text it is.
 */
function rewritable(text: string, value: unknown): boolean {
  for (const m of text.matchAll(/"(?:[^"\\]|\\.)*"|-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?/g)) {
    const token = m[0];
    if (token.startsWith('"')) continue;
    const n = Number(token);
    if (!Number.isFinite(n)) return false;
    if (/^-?\d+$/.test(token) && !Number.isSafeInteger(n)) return false;
  }
  const plainMembers = (v: unknown): boolean => {
    if (Array.isArray(v)) return v.every(plainMembers);
    if (v !== null && typeof v === "object") {
      if (Object.hasOwn(v, "__proto__")) return false;
      return Object.values(v).every(plainMembers);
    }
    return true;
  };
  return plainMembers(value);
}

function jsonBody(content: string): SnippetBody {
  let value: unknown;
  try {
    value = JSON.parse(content);
  } catch {
    return { kind: "text", content };
  }
  // These count as no value: the text itself is sent.
  if (value === null || value === false || value === 0 || value === "") return { kind: "text", content };
  if (!rewritable(content, value)) return { kind: "text", content };
  return { kind: "json", content, value };
}

// ------------------------------------------------------------------ prepare

export function prepareSnippet(input: SnippetInput): SnippetRequest {
  const filler = createSnippetFiller(input.variables);
  const fill = (t: string) => filler.fill(t);
  const method = trimSpace(input.method).toUpperCase() || "GET";

  const headers: SnippetHeader[] = [];
  for (const row of input.headers) {
    if (!row.enabled) continue;
    const name = trimSpace(joined(fill(row.key)));
    if (name === "" || NEVER_COPIED.has(name.toLowerCase())) continue;
    headers.push({ kind: "plain", name, value: joined(fill(row.value)) });
  }
  // The send gives the request's own credentials header the precedence, so a
  // request that has one gets none from its authentication here either.
  const ownHeaders = input.headers.filter((r) => r.enabled).map((r) => trimSpace(joined(fill(r.key))).toLowerCase());
  const ownHas = (name: string) => ownHeaders.includes(name.toLowerCase());

  const params: { key: Filled; value: Filled }[] = [];
  for (const row of input.params) {
    if (!row.enabled) continue;
    const key = fill(row.key);
    if (joined(key) === "") continue;
    params.push({ key, value: fill(row.value) });
  }

  const auth = input.auth;
  switch (auth.type) {
    case "bearer": {
      const token = filler.secret(auth.token, "token");
      if (token.length > 0 && !ownHas("authorization"))
        headers.push({ kind: "plain", name: "Authorization", value: `Bearer ${joined(token)}` });
      break;
    }
    case "basic": {
      const username = fill(auth.username);
      const password = filler.secret(auth.password, "password");
      if ((username.length > 0 || password.length > 0) && !ownHas("authorization")) {
        if (isKnown(username) && isKnown(password))
          headers.push({
            kind: "plain",
            name: "Authorization",
            value: `Basic ${basicCredentials(joined(username), joined(password))}`,
          });
        else headers.push({ kind: "basic", username: joined(username), password: joined(password) });
      }
      break;
    }
    case "apikey": {
      const value = filler.secret(auth.value, "value");
      if (value.length === 0) break;
      const filledKey = fill(auth.key);
      const key = filledKey.length > 0 ? filledKey : textPiece(UNNAMED_API_KEY);
      const name = trimSpace(joined(key));
      if (auth.in === "query") params.push({ key, value });
      else if (!ownHas(name)) headers.push({ kind: "plain", name, value: joined(value) });
      break;
    }
    case "none":
      break;
  }

  const query: Filled = [];
  params.forEach((p, i) => {
    if (i > 0) query.push({ kind: "text", text: "&" });
    query.push(...encodePieces(p.key, encodeUriComponentUtf8), { kind: "text", text: "=" });
    query.push(...encodePieces(p.value, encodeUriComponentUtf8));
  });
  const url = buildSnippetUrl(fill(input.url), query);

  let body: SnippetBody | null = null;
  const mode = input.body.mode;
  if (mode === "json" || mode === "raw") {
    const content = joined(fill(input.body.content));
    if (content !== "") body = mode === "json" ? jsonBody(content) : { kind: "text", content };
  } else if (mode === "form" || mode === "urlencoded") {
    const pairs: FormPair[] = [];
    for (const row of bodyRows(input.body)) {
      if (!row.enabled) continue;
      const key = fill(row.key);
      const value = fill(row.value);
      pairs.push({
        key: joined(key),
        value: joined(value),
        encodedKey: joined(encodePieces(key, encodeFormComponent)),
        encodedValue: joined(encodePieces(value, encodeFormComponent)),
      });
    }
    const content = pairs.map((p) => `${p.encodedKey}=${p.encodedValue}`).join("&");
    if (content !== "") body = { kind: "form", content, pairs };
  }
  if (body && (mode === "json" || mode === "form" || mode === "urlencoded") && !hasHeader(headers, "content-type")) {
    const type = mode === "json" ? "application/json" : "application/x-www-form-urlencoded";
    headers.push({ kind: "plain", name: "Content-Type", value: type });
  }

  return { method, url, headers, body };
}

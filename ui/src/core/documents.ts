// Workspace documents: their shapes, the readers that give every missing or
// mistyped field its default, ids, and the form encoding of bodies.

export type SecretEdit = "keep" | "set" | "clear";

export interface KeyValueRow {
  key: string;
  value: string;
  enabled: boolean;
  description?: string;
  /** only in `form` bodies, always "text" */
  type?: "text";
}

export type BodyMode = "none" | "json" | "form" | "urlencoded" | "raw";
export const BODY_MODES: readonly BodyMode[] = ["none", "json", "form", "urlencoded", "raw"];

export interface RequestBody {
  mode: BodyMode;
  content: string;
  /** present only for `form` and `urlencoded` */
  rows?: KeyValueRow[];
}

export interface SecretState {
  hasValue: boolean;
  secretEdit: SecretEdit;
  secretOriginal: string | null;
}

export interface NoAuth {
  type: "none";
}
export interface BearerAuth extends SecretState {
  type: "bearer";
  token: string | null;
}
export interface BasicAuth extends SecretState {
  type: "basic";
  username: string;
  password: string | null;
}
export interface ApiKeyAuth extends SecretState {
  type: "apikey";
  key: string;
  value: string | null;
  in: "header" | "query";
}
export type RequestAuth = NoAuth | BearerAuth | BasicAuth | ApiKeyAuth;
export type AuthType = RequestAuth["type"];

export interface Variable {
  id?: string;
  key: string;
  value: string | null;
  enabled: boolean;
  secret: boolean;
  hasValue: boolean;
  secretEdit?: SecretEdit;
  secretOriginal?: string | null;
}

export interface Collection {
  id: string;
  workspaceId: string;
  name: string;
  /** absent on collections made in the interface; sorts as "" */
  sortKey?: string;
  variables: Variable[];
  seeded?: boolean;
}

export type Environment = Collection;

export interface FolderDocument {
  id: string;
  collectionId: string;
  parentId: string | null;
  name: string;
  sortKey: string;
}

export interface RequestDocument {
  id: string;
  collectionId: string;
  folderId: string | null;
  name: string;
  method: string;
  url: string;
  params: KeyValueRow[];
  headers: KeyValueRow[];
  body: RequestBody;
  auth: RequestAuth;
  sortKey: string;
  formatVersion: number;
  deprecated: boolean;
  seeded?: boolean;
}

/** A request being edited: the request's fields without `id` and `seeded`. */
export interface Draft extends Omit<RequestDocument, "id" | "seeded" | "deprecated"> {
  /** whether the request is marked deprecated; absent where the draft does not say */
  deprecated?: boolean;
}

export interface Snapshot {
  method: string;
  url: string;
  params: KeyValueRow[];
  headers: KeyValueRow[];
  body: { mode: BodyMode; content: string };
  auth: RequestAuth;
}

export interface HistoryEntry {
  id: string;
  userId: string;
  workspaceId: string;
  requestId?: string;
  status: number;
  timeMs: number;
  sizeBytes: number;
  snapshot: Snapshot;
  at?: string;
}

export interface TabDocument {
  id: string;
  requestId?: string;
  name: string;
  dirty: boolean;
  draft: Draft;
}

export interface MetaDocument {
  samplesSeeded: boolean;
  activeTabId: string | null;
  environmentId: string;
}

/** The record `Load` returns and `Save` takes. */
export interface Workspace {
  collections: unknown[];
  folders: unknown[];
  requests: unknown[];
  environments: unknown[];
  history: unknown[];
  tabs: unknown[];
  meta: unknown;
}

export const GUEST_WORKSPACE_ID = "guest";
export const GUEST_WORKSPACE_NAME = "My workspace";
export const DESCRIPTION_LIMIT = 1000;

// ---------------------------------------------------------------- readers

type Obj = Record<string, unknown>;

function isObj(v: unknown): v is Obj {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}
function obj(v: unknown): Obj {
  return isObj(v) ? v : {};
}
function str(v: unknown, fallback = ""): string {
  return typeof v === "string" ? v : fallback;
}
function strOrNull(v: unknown): string | null {
  return typeof v === "string" ? v : null;
}
function num(v: unknown, fallback: number): number {
  return typeof v === "number" && Number.isFinite(v) ? v : fallback;
}
function list(v: unknown): unknown[] {
  return Array.isArray(v) ? v : [];
}
/** Only an explicit `false` disables. */
function enabledFlag(v: unknown): boolean {
  return v !== false;
}
function optionalBool(target: Obj, source: Obj, name: string) {
  if (typeof source[name] === "boolean") target[name] = source[name];
}

export function readRow(v: unknown, mode?: BodyMode): KeyValueRow {
  const o = obj(v);
  const row: KeyValueRow = { key: str(o.key), value: str(o.value), enabled: enabledFlag(o.enabled) };
  if (typeof o.description === "string") row.description = cutDescription(o.description);
  if (mode === "form" && o.type === "text") row.type = "text";
  return row;
}

export function readRows(v: unknown): KeyValueRow[] {
  return list(v).map((r) => readRow(r));
}

// Unicode white space (space, tabs, line ends, NEL, no-break and the other
// spaces of the Zs class, line and paragraph separators), with the byte-order
// mark JavaScript's own trim also drops. A key or method copied with a
// no-break space or a NEL around it is the same key.
const EDGE_SPACE = /^[\s\u0085]+|[\s\u0085]+$/g;

/** The text without Unicode white space at either end. */
export function trimSpace(text: string): string {
  return text.replace(EDGE_SPACE, "");
}

/**
 * The first `limit` UTF-16 code units, one fewer when the cut would split a
 * surrogate pair: half a pair cannot be stored (the host refuses it).
 */
export function cutText(text: string, limit: number): string {
  if (text.length <= limit) return text;
  const last = text.charCodeAt(limit - 1);
  return text.slice(0, last >= 0xd800 && last <= 0xdbff ? limit - 1 : limit);
}

export function cutDescription(text: string): string {
  return cutText(text, DESCRIPTION_LIMIT);
}

function readMode(v: unknown): BodyMode {
  return (BODY_MODES as readonly unknown[]).includes(v) ? (v as BodyMode) : "none";
}

export function readBody(v: unknown): RequestBody {
  const o = obj(v);
  const mode = readMode(o.mode);
  const body: RequestBody = { mode, content: str(o.content) };
  if (isFormMode(mode) && Array.isArray(o.rows)) body.rows = o.rows.map((r) => readRow(r, mode));
  return body;
}

function readSecretEdit(v: unknown): SecretEdit | undefined {
  return v === "keep" || v === "set" || v === "clear" ? v : undefined;
}

/** A stored `secretOriginal` (text or null); anything else reads as the secret's own value. */
function readSecretOriginal(v: unknown, secret: string | null): string | null {
  return typeof v === "string" || v === null ? v : secret;
}

function readSecretState(o: Obj, secret: string | null): SecretState {
  return {
    hasValue: typeof o.hasValue === "boolean" ? o.hasValue : secret !== null && secret !== "",
    secretEdit: readSecretEdit(o.secretEdit) ?? "keep",
    secretOriginal: readSecretOriginal(o.secretOriginal, secret),
  };
}

export function readAuth(v: unknown): RequestAuth {
  const o = obj(v);
  switch (o.type) {
    case "bearer": {
      const token = strOrNull(o.token);
      return { type: "bearer", token, ...readSecretState(o, token) };
    }
    case "basic": {
      const password = strOrNull(o.password);
      return { type: "basic", username: str(o.username), password, ...readSecretState(o, password) };
    }
    case "apikey": {
      const value = strOrNull(o.value);
      return {
        type: "apikey",
        key: str(o.key),
        value,
        in: o.in === "query" ? "query" : "header",
        ...readSecretState(o, value),
      };
    }
    default:
      return { type: "none" };
  }
}

export function readVariable(v: unknown): Variable {
  const o = obj(v);
  const secret = o.secret === true;
  const value = secret ? strOrNull(o.value) : str(o.value);
  const variable: Variable = {
    key: str(o.key),
    value,
    enabled: enabledFlag(o.enabled),
    secret,
    hasValue: o.hasValue === true,
  };
  if (typeof o.id === "string") variable.id = o.id;
  const edit = readSecretEdit(o.secretEdit);
  if (edit) variable.secretEdit = edit;
  else if (secret) variable.secretEdit = "keep";
  if (typeof o.secretOriginal === "string" || o.secretOriginal === null) variable.secretOriginal = o.secretOriginal;
  else if (secret) variable.secretOriginal = value;
  return variable;
}

// Top-level documents keep members this version does not know, so that a
// load followed by a save never drops them.
export function readCollection(v: unknown): Collection {
  const o = obj(v);
  const c: Collection = {
    ...o,
    id: str(o.id),
    workspaceId: str(o.workspaceId),
    name: str(o.name),
    variables: list(o.variables).map(readVariable),
  };
  if (typeof o.sortKey === "string") c.sortKey = o.sortKey;
  else delete c.sortKey;
  if (typeof o.seeded !== "boolean") delete c.seeded;
  return c;
}

export const readEnvironment: (v: unknown) => Environment = readCollection;

export function readFolder(v: unknown): FolderDocument {
  const o = obj(v);
  return {
    ...o,
    id: str(o.id),
    collectionId: str(o.collectionId),
    parentId: strOrNull(o.parentId),
    name: str(o.name),
    sortKey: str(o.sortKey),
  };
}

/**
 * Writes the fields a stored request and an open draft share, read from `o`,
 * into `t` (which may be `o` itself). With `own`, `o` is the caller's alone
 * and its empty lists, plain body and absent auth are kept rather than
 * copied: they already read as themselves.
 */
function editableInto(t: Obj, o: Obj, own: boolean): void {
  t.collectionId = str(o.collectionId);
  t.folderId = strOrNull(o.folderId);
  t.name = str(o.name);
  t.method = str(o.method, "GET");
  t.url = str(o.url);
  t.params = own && isEmptyList(o.params) ? o.params : readRows(o.params);
  t.headers = own && isEmptyList(o.headers) ? o.headers : readRows(o.headers);
  t.body = own && isPlainBody(o.body) ? o.body : readBody(o.body);
  t.auth = own && isNoAuth(o.auth) ? o.auth : readAuth(o.auth);
  t.sortKey = str(o.sortKey);
  t.formatVersion = num(o.formatVersion, 1);
}

function isEmptyList(v: unknown): boolean {
  return Array.isArray(v) && v.length === 0;
}

/** A body without rows that `readBody` would give back member for member. */
function isPlainBody(v: unknown): boolean {
  if (!isObj(v) || typeof v.content !== "string" || isFormMode(v.mode as BodyMode)) return false;
  return readMode(v.mode) === v.mode && Object.keys(v).length === 2;
}

function isNoAuth(v: unknown): boolean {
  return isObj(v) && v.type === "none" && Object.keys(v).length === 1;
}

function readEditable(o: Obj): Omit<Draft, "deprecated"> {
  const t: Obj = {};
  editableInto(t, o, false);
  return t as unknown as Omit<Draft, "deprecated">;
}

function requestInto(r: Obj, o: Obj, own: boolean): RequestDocument {
  r.id = str(o.id);
  editableInto(r, o, own);
  r.deprecated = o.deprecated === true;
  if (typeof o.seeded !== "boolean") delete r.seeded;
  return r as unknown as RequestDocument;
}

export function readRequest(v: unknown): RequestDocument {
  const o = obj(v);
  return requestInto({ ...o }, o, false);
}

/**
 * `readRequest` for a document nothing else holds (one of a fresh Load
 * reply): read in place, as reading ten thousand copies held back the first
 * screen.
 */
export function readOwnRequest(v: unknown): RequestDocument {
  return isObj(v) ? requestInto(v, v, true) : readRequest(v);
}

export function readDraft(v: unknown): Draft {
  const o = obj(v);
  const d: Draft = readEditable(o);
  optionalBool(d as unknown as Obj, o, "deprecated");
  return d;
}

export function readSnapshot(v: unknown): Snapshot {
  const o = obj(v);
  const body = obj(o.body);
  return {
    method: str(o.method, "GET"),
    url: str(o.url),
    params: readRows(o.params),
    headers: readRows(o.headers),
    body: { mode: readMode(body.mode), content: str(body.content) },
    auth: readAuth(o.auth),
  };
}

export function readHistoryEntry(v: unknown): HistoryEntry {
  const o = obj(v);
  const e: HistoryEntry = {
    ...o,
    id: str(o.id),
    userId: str(o.userId),
    workspaceId: str(o.workspaceId),
    status: num(o.status, 0),
    timeMs: num(o.timeMs, 0),
    sizeBytes: num(o.sizeBytes, 0),
    snapshot: readSnapshot(o.snapshot),
  };
  if (typeof o.requestId === "string") e.requestId = o.requestId;
  else delete e.requestId;
  if (typeof o.at === "string") e.at = o.at;
  else delete e.at;
  return e;
}

export function readTab(v: unknown): TabDocument {
  const o = obj(v);
  const t: TabDocument = { id: str(o.id), name: str(o.name), dirty: o.dirty === true, draft: readDraft(o.draft) };
  if (typeof o.requestId === "string") t.requestId = o.requestId;
  return t;
}

export function readMeta(v: unknown): MetaDocument {
  const o = obj(v);
  return {
    samplesSeeded: o.samplesSeeded === true,
    activeTabId: strOrNull(o.activeTabId),
    environmentId: str(o.environmentId),
  };
}

// ---------------------------------------------------------------- ids

function uuid(): string {
  const c = globalThis.crypto;
  if (typeof c?.randomUUID === "function") return c.randomUUID();
  const b = new Uint8Array(16);
  c.getRandomValues(b);
  b[6] = (b[6]! & 0x0f) | 0x40;
  b[8] = (b[8]! & 0x3f) | 0x80;
  const h = Array.from(b, (x) => x.toString(16).padStart(2, "0")).join("");
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

export function randomUuid(): string {
  return uuid();
}

/** `col_`/`fld_`/`req_`/`var_` + 14 hex characters: ids of copies. */
export function makeId(prefix: string): string {
  return `${prefix}_${uuid().replace(/-/g, "").slice(0, 14)}`;
}

/** `tmp_col_xxxxxxxx`: ids of things made in the interface. */
export function makeTempId(kind: string): string {
  return `tmp_${kind}_${uuid().slice(0, 8)}`;
}

export function makeRequestId(): string {
  return `req_${uuid().slice(0, 8)}`;
}

export function makeHistoryId(): string {
  return `his_${uuid()}`;
}

// ---------------------------------------------------------------- rows and form bodies

export function isFormMode(mode: BodyMode): mode is "form" | "urlencoded" {
  return mode === "form" || mode === "urlencoded";
}

export function newRow(): KeyValueRow {
  return { key: "", value: "", enabled: true };
}

export function enabledRows(rows: readonly KeyValueRow[]): KeyValueRow[] {
  return rows.filter((r) => r.enabled).map((r) => ({ key: r.key, value: r.value, enabled: true }));
}

/** The count shown on the Params and Headers tabs. */
export function filledRowCount(rows: readonly KeyValueRow[]): number {
  return rows.filter((r) => r.enabled && trimSpace(r.key) !== "").length;
}

/** The count shown on the Body tab: 1 when the body holds something. */
export function bodyCount(body: RequestBody): number {
  if (body.mode === "none") return 0;
  if (isFormMode(body.mode)) return filledRowCount(bodyRows(body)) > 0 ? 1 : 0;
  return body.content.trim() === "" ? 0 : 1;
}

const utf8 = new TextEncoder();

/** Percent-encodes every UTF-8 byte whose character is not in `keep`. */
export function percentEncode(text: string, keep: RegExp): string {
  let out = "";
  for (const ch of text) {
    if (keep.test(ch)) {
      out += ch;
      continue;
    }
    for (const byte of utf8.encode(ch)) out += "%" + byte.toString(16).toUpperCase().padStart(2, "0");
  }
  return out;
}

const FORM_KEEP = /^[A-Za-z0-9\-_.~{}]$/;

/** Form encoding with `+` for spaces; `{` and `}` stay so references remain readable. */
export function encodeFormComponent(text: string): string {
  let encoded: string;
  try {
    // The built-in encoder keeps five more characters than the form does; it
    // is far quicker than a walk by character on long values.
    encoded = encodeURIComponent(text);
  } catch {
    // A lone surrogate: the walk writes it as U+FFFD.
    return percentEncode(text, FORM_KEEP).replace(/%20/g, "+");
  }
  return encoded.replace(/[!'()*]|%20|%7B|%7D/g, (m) => FORM_FIXES[m]!);
}

const FORM_FIXES: Record<string, string> = {
  "!": "%21",
  "'": "%27",
  "(": "%28",
  ")": "%29",
  "*": "%2A",
  "%20": "+",
  "%7B": "{",
  "%7D": "}",
};

export function encodeFormRows(rows: readonly KeyValueRow[]): string {
  return rows
    .filter((r) => r.enabled)
    .map((r) => `${encodeFormComponent(r.key)}=${encodeFormComponent(r.value)}`)
    .join("&");
}

function decodeFormPart(part: string): string {
  try {
    return decodeURIComponent(part.replace(/\+/g, " "));
  } catch {
    return part;
  }
}

export function parseFormContent(content: string): KeyValueRow[] {
  if (content.trim() === "") return [];
  return content.split("&").map((piece) => {
    const eq = piece.indexOf("=");
    const key = eq < 0 ? piece : piece.slice(0, eq);
    const value = eq < 0 ? "" : piece.slice(eq + 1);
    return { key: decodeFormPart(key), value: decodeFormPart(value), enabled: true };
  });
}

export function bodyRows(body: RequestBody): KeyValueRow[] {
  return body.rows ?? parseFormContent(body.content);
}

/** Every edit of a form body goes through here, so `content` always matches the rows. */
export function withRows(body: RequestBody, rows: readonly KeyValueRow[]): RequestBody {
  const shaped = rows.map((r) => {
    const row: KeyValueRow = { ...r };
    if (body.mode === "form") row.type = "text";
    else delete row.type;
    return row;
  });
  return { mode: body.mode, content: encodeFormRows(shaped), rows: shaped };
}

// ---------------------------------------------------------------- copies

export function copyRow(r: KeyValueRow): KeyValueRow {
  return { ...r };
}
export function copyRows(rows: readonly KeyValueRow[]): KeyValueRow[] {
  return rows.map(copyRow);
}
export function copyBody(b: RequestBody): RequestBody {
  const c: RequestBody = { mode: b.mode, content: b.content };
  if (b.rows) c.rows = copyRows(b.rows);
  return c;
}
export function copyAuth(a: RequestAuth): RequestAuth {
  return { ...a };
}
export function copyDraft(d: Draft): Draft {
  return {
    ...d,
    params: copyRows(d.params),
    headers: copyRows(d.headers),
    body: copyBody(d.body),
    auth: copyAuth(d.auth),
  };
}

// The Postman reader: a collection (format 2.1 or 2.0) walked item by item
// into folders, requests and collection variables.
import {
  cutDescription,
  encodeFormRows,
  trimSpace,
  type KeyValueRow,
  type RequestAuth,
  type RequestBody,
  type Variable,
} from "../../core";
import { Importer, type RequestParts } from "./importer";
import {
  FOLDER_DEPTH_LIMIT,
  VALUE_LIMIT,
  VARIABLE_LIMIT,
  ImportValidationError,
  holdsReservedReference,
  isObject,
  isReservedName,
  isVariableKey,
  nameRefusal,
  reasons,
  textOf,
  wholeMessages,
  type ImportResult,
} from "./rules";

type Obj = Record<string, unknown>;

/** `undefined`: the owner has no authentication of its own and inherits. */
type AuthRead = RequestAuth | undefined;

export function importPostman(collection: Obj, workspaceId: string, dryRun: boolean): ImportResult {
  const imp = new Importer(workspaceId, dryRun);
  const info = collection.info as Obj;
  const given = typeof info.name === "string" ? info.name.trim() : "";
  const name = given === "" ? "Imported collection" : given;
  const refused = nameRefusal(name);
  if (refused) {
    imp.fail("collection", refused);
    return imp.result("postman", null);
  }
  reportScripts(imp, collection.event, name);
  readVariables(imp, collection.variable);
  const auth = readAuth(imp, collection.auth, name) ?? { type: "none" };
  walk(imp, collection.item as unknown[], auth, null, 0);
  return imp.result("postman", name);
}

// ---------------------------------------------------------------- items

function walk(imp: Importer, items: unknown[], inherited: RequestAuth, parentId: string | null, depth: number): void {
  for (let position = 0; position < items.length; position++) {
    const entry = items[position];
    if (!isObject(entry)) imp.fail("Item", reasons.item);
    else if (Array.isArray(entry.item)) readFolder(imp, entry, position, inherited, parentId, depth);
    else readRequest(imp, entry, position, inherited, parentId);
  }
}

function readFolder(
  imp: Importer,
  entry: Obj,
  position: number,
  inherited: RequestAuth,
  parentId: string | null,
  depth: number,
): void {
  if (depth + 1 > FOLDER_DEPTH_LIMIT) throw new ImportValidationError(wholeMessages.tooDeep);
  const raw = textOf(entry.name);
  const name = raw.trim() === "" ? "Untitled folder" : raw.trim();
  const refused = nameRefusal(name);
  if (refused) {
    imp.fail(raw.trim() === "" ? "folder" : raw, refused);
    return;
  }
  const folder = imp.addFolder(name, parentId, position);
  reportScripts(imp, entry.event, name);
  const auth = readAuth(imp, entry.auth, name) ?? inherited;
  walk(imp, entry.item as unknown[], auth, folder.id, depth + 1);
}

/** Thrown inside one request's attempt: the request is skipped with the reason. */
class Refusal {
  constructor(readonly reason: string) {}
}

function readRequest(
  imp: Importer,
  entry: Obj,
  position: number,
  inherited: RequestAuth,
  folderId: string | null,
): void {
  const raw = textOf(entry.name);
  const failName = raw.trim() === "" ? "Untitled request" : raw;
  reportScripts(imp, entry.event, failName.trim());
  try {
    const name = raw.trim() === "" ? "Untitled request" : raw.trim();
    const refused = nameRefusal(name);
    if (refused) throw new Refusal(refused);
    let request: Obj;
    if (typeof entry.request === "string") request = { url: entry.request };
    else if (isObject(entry.request)) request = entry.request;
    else throw new Refusal(reasons.request);
    const { url, params } = readUrl(request.url);
    const auth = readAuth(imp, request.auth, name) ?? inherited;
    const method = trimSpace(textOf(request.method)).toUpperCase() || "GET";
    const parts: RequestParts = {
      name,
      method,
      url,
      params: filterRows(params, auth, "query"),
      headers: filterRows(readRows(request.header), auth, "header"),
      body: readBody(imp, request.body, name),
      auth,
      deprecated: isObject(entry._pelkan) && entry._pelkan.deprecated === true,
    };
    imp.addRequest(parts, failName, folderId, position);
  } catch (e) {
    if (!(e instanceof Refusal)) throw e;
    imp.fail(failName, e.reason);
  }
}

// ---------------------------------------------------------------- URLs and rows

function decodePart(part: string): string {
  const spaced = part.includes("+") ? part.replace(/\+/g, " ") : part;
  if (!spaced.includes("%")) return spaced;
  try {
    return decodeURIComponent(spaced);
  } catch {
    return part;
  }
}

/** A URL text cut at its first "?", the query read into enabled rows. */
export function splitUrl(text: string): { url: string; params: KeyValueRow[] } {
  const t = text.trim();
  const q = t.indexOf("?");
  if (q < 0) return { url: t, params: [] };
  let query = t.slice(q + 1);
  const hash = query.indexOf("#");
  if (hash >= 0) query = query.slice(0, hash);
  const params: KeyValueRow[] = [];
  for (const piece of query.split("&")) {
    if (piece === "") continue;
    const eq = piece.indexOf("=");
    const key = eq < 0 ? piece : piece.slice(0, eq);
    const value = eq < 0 ? "" : piece.slice(eq + 1);
    params.push({ key: decodePart(key), value: decodePart(value), enabled: true });
  }
  return { url: t.slice(0, q), params };
}

/** A host or path part: a list of texts (or `{value}` segments) joined, or one text. */
function joined(v: unknown, separator: string): string {
  if (!Array.isArray(v)) return textOf(v);
  return v.map((part) => (isObject(part) && "value" in part ? textOf(part.value) : textOf(part))).join(separator);
}

/**
 * Path variables (":id" segments with a value in the URL's `variable` list)
 * are filled in, as Postman does when it sends: this app has no such syntax.
 */
function fillPathVariables(url: string, variables: unknown): string {
  if (!Array.isArray(variables) || !url.includes("/:")) return url;
  const values = new Map<string, string>();
  for (const v of variables) {
    if (!isObject(v)) continue;
    const key = textOf(v.key);
    const value = textOf(v.value);
    if (key !== "" && value !== "" && !values.has(key)) values.set(key, value);
  }
  if (values.size === 0) return url;
  return url
    .split("/")
    .map((segment, i) =>
      i > 0 && segment.startsWith(":") && values.has(segment.slice(1)) ? values.get(segment.slice(1))! : segment,
    )
    .join("/");
}

function readUrl(v: unknown): { url: string; params: KeyValueRow[] } {
  if (!isObject(v)) return splitUrl(textOf(v));
  const { url, params } = readUrlObject(v);
  return { url: fillPathVariables(url, v.variable), params };
}

function readUrlObject(v: Obj): { url: string; params: KeyValueRow[] } {
  const query = readRows(v.query);
  // A blank raw is no URL: build it from the other members instead of losing it.
  if (typeof v.raw === "string" && v.raw.trim() !== "") {
    const split = splitUrl(v.raw);
    return { url: split.url, params: query.length > 0 ? query : split.params };
  }
  let url = "";
  const protocol = textOf(v.protocol);
  if (protocol !== "") url += `${protocol}://`;
  url += joined(v.host, ".");
  const port = textOf(v.port);
  if (port !== "") url += `:${port}`;
  let path = joined(v.path, "/");
  if (path.startsWith("/")) path = path.slice(1);
  if (path !== "") url += `/${path}`;
  return { url, params: query };
}

function readRow(entry: unknown): KeyValueRow | null {
  if (isObject(entry)) {
    const row: KeyValueRow = { key: textOf(entry.key), value: textOf(entry.value), enabled: entry.disabled !== true };
    const d = entry.description;
    const description = typeof d === "string" ? d : isObject(d) ? textOf(d.content) : "";
    if (description !== "") row.description = cutDescription(description);
    return row;
  }
  if (typeof entry === "string") {
    // Headers in the short form "Key: value".
    const colon = entry.indexOf(":");
    if (colon >= 1)
      return { key: trimSpace(entry.slice(0, colon)), value: entry.slice(colon + 1).trim(), enabled: true };
  }
  return null;
}

function readRows(v: unknown): KeyValueRow[] {
  // Format 2.0 may give all headers as one text, a "Key: value" line each.
  if (typeof v === "string") v = v.split(/\r?\n/);
  if (!Array.isArray(v)) return [];
  const rows: KeyValueRow[] = [];
  for (const entry of v) {
    const row = readRow(entry);
    if (row) rows.push(row);
  }
  return rows;
}

/** The authentication's own header or parameter replaces the request's copy of it. */
function filterRows(rows: KeyValueRow[], auth: RequestAuth, where: "query" | "header"): KeyValueRow[] {
  let drop = "";
  if (where === "header" && (auth.type === "bearer" || auth.type === "basic")) drop = "authorization";
  else if (auth.type === "apikey" && auth.in === where && auth.key !== "") drop = auth.key.toLowerCase();
  return drop === "" ? rows : rows.filter((r) => r.key.toLowerCase() !== drop);
}

// ---------------------------------------------------------------- authentication

function authParam(auth: Obj, type: string, name: string): string {
  const params = auth[type] ?? auth[type.toLowerCase()];
  if (isObject(params)) return textOf(params[name]);
  if (Array.isArray(params)) {
    for (const p of params) if (isObject(p) && p.key === name) return textOf(p.value);
  }
  return "";
}

/** An imported secret is set, and emptying its field later goes back to it. */
function secretState(secret: string) {
  return { hasValue: true, secretEdit: "set" as const, secretOriginal: secret === "" ? null : secret };
}

function readAuth(imp: Importer, v: unknown, owner: string): AuthRead {
  if (!isObject(v)) return undefined;
  const type = textOf(v.type);
  if (type === "") return undefined;
  switch (type.toLowerCase()) {
    case "noauth":
    case "none":
      return { type: "none" };
    case "bearer": {
      const token = authParam(v, type, "token");
      return { type: "bearer", token, ...secretState(token) };
    }
    case "basic": {
      const password = authParam(v, type, "password");
      return { type: "basic", username: authParam(v, type, "username"), password, ...secretState(password) };
    }
    case "apikey": {
      const value = authParam(v, type, "value");
      return {
        type: "apikey",
        key: authParam(v, type, "key"),
        value,
        in: authParam(v, type, "in") === "query" ? "query" : "header",
        ...secretState(value),
      };
    }
    case "oauth2":
    case "oauth1": {
      const token = authParam(v, type, "accessToken") || authParam(v, type, "token");
      return { type: "bearer", token, ...secretState(token) };
    }
    default:
      imp.fail(owner, reasons.authType);
      return { type: "none" };
  }
}

// ---------------------------------------------------------------- bodies

function readBody(imp: Importer, v: unknown, owner: string): RequestBody {
  if (!isObject(v)) return { mode: "none", content: "" };
  const mode = textOf(v.mode);
  if (mode === "raw") {
    const options = isObject(v.options) && isObject(v.options.raw) ? v.options.raw : {};
    const json = typeof options.language === "string" && options.language.toLowerCase() === "json";
    return { mode: json ? "json" : "raw", content: typeof v.raw === "string" ? v.raw : "" };
  }
  if (mode === "urlencoded" || mode === "formdata") {
    const rows: KeyValueRow[] = [];
    const entries = Array.isArray(v[mode]) ? (v[mode] as unknown[]) : [];
    const form = mode === "formdata";
    for (const entry of entries) {
      if (isObject(entry) && entry.type === "file") {
        imp.fail(owner, reasons.fileField);
        continue;
      }
      const row = readRow(entry);
      if (!row) continue;
      if (form) row.type = "text";
      rows.push(row);
    }
    return { mode: form ? "form" : "urlencoded", content: encodeFormRows(rows), rows };
  }
  if (mode !== "") imp.fail(owner, reasons.bodyMode);
  return { mode: "none", content: "" };
}

// ---------------------------------------------------------------- variables and scripts

function readVariables(imp: Importer, list: unknown): void {
  if (!Array.isArray(list)) return;
  const seen = new Set<string>();
  for (const entry of list) {
    if (!isObject(entry)) {
      imp.fail("variable", reasons.variable);
      continue;
    }
    const key = trimSpace(textOf(entry.key));
    const value = textOf(entry.value);
    const failName = key === "" ? "variable" : key;
    let refusal: string | null = null;
    if (isReservedName(key) || holdsReservedReference(value)) refusal = reasons.reserved;
    else if (!isVariableKey(key)) refusal = reasons.variableKey;
    else if (value.length > VALUE_LIMIT) refusal = reasons.variableValue;
    else if (seen.has(key)) refusal = reasons.variableUnique;
    if (refusal) {
      imp.fail(failName, refusal);
      continue;
    }
    seen.add(key);
    // Postman marks a secret by its type; our own export also writes `_pelkan.secret`.
    const secret =
      (typeof entry.type === "string" && entry.type.toLowerCase() === "secret") ||
      (isObject(entry._pelkan) && entry._pelkan.secret === true);
    const variable: Variable = { key, value, enabled: entry.disabled !== true, secret, hasValue: false };
    if (secret) {
      variable.hasValue = value !== "";
      variable.secretEdit = "set";
      variable.secretOriginal = value === "" ? null : value;
      imp.secrets.push(key);
    }
    imp.variables.push(variable);
  }
  if (imp.variables.length > VARIABLE_LIMIT) throw new ImportValidationError(wholeMessages.tooManyVariables);
}

function scriptLines(script: unknown): unknown[] {
  const lines = isObject(script) ? script.exec : script;
  if (Array.isArray(lines)) return lines;
  return typeof lines === "string" ? [lines] : [];
}

function reportScripts(imp: Importer, events: unknown, owner: string): void {
  if (!Array.isArray(events)) return;
  for (const event of events) {
    if (!isObject(event)) continue;
    if (!scriptLines(event.script).some((line) => textOf(line).trim() !== "")) continue;
    imp.fail(`${owner} ${event.listen === "test" ? "test script" : "pre-request script"}`, reasons.scripts);
  }
}

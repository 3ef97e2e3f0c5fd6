// The Postman collection (format 2.1) of one collection.
import type { Collection, FolderDocument, KeyValueRow, RequestAuth, RequestBody, RequestDocument } from "../../core";
import {
  collectionOf,
  foldersOf,
  formRows,
  isSensitiveHeader,
  replacementsFor,
  requestsOf,
  scrubRequest,
  scrubText,
  secretForm,
  siblingOrder,
  type ExportInput,
  type Replacement,
} from "./rules";

export const POSTMAN_SCHEMA = "https://schema.getpostman.com/json/collection/v2.1.0/collection.json";

type Json = Record<string, unknown>;

function row(r: KeyValueRow, type?: string): Json {
  const out: Json = { key: r.key, value: r.value };
  if (type !== undefined) out.type = type;
  if (r.description) out.description = r.description;
  if (!r.enabled) out.disabled = true;
  return out;
}

const PROTOCOL = /^([A-Za-z][A-Za-z0-9+.-]*):\/\//;
const HOST_AND_PORT = /^(.+):(\d*|\{\{[^{}]*\}\})$/;

/**
 * The whole URL object, as Postman writes it: the SDK and the runner rebuild
 * the address from its parts and read a lone `raw` with `query` as a bare
 * "?q=…". A `{{variable}}` host stays one host part.
 */
function urlObject(url: string, params: readonly KeyValueRow[]): Json {
  let rest = url.trim();
  let hash = "";
  const h = rest.indexOf("#");
  if (h >= 0) [rest, hash] = [rest.slice(0, h), rest.slice(h + 1)];
  const query: KeyValueRow[] = [];
  const q = rest.indexOf("?");
  if (q >= 0) {
    // A query written into the address itself is sent too: it leads the rows.
    for (const piece of rest.slice(q + 1).split("&")) {
      if (piece === "") continue;
      const eq = piece.indexOf("=");
      query.push({ key: eq < 0 ? piece : piece.slice(0, eq), value: eq < 0 ? "" : piece.slice(eq + 1), enabled: true });
    }
    rest = rest.slice(0, q);
  }
  query.push(...params);
  const out: Json = {};
  const sent = query.filter((r) => r.enabled).map((r) => `${r.key}=${r.value}`);
  out.raw = rest + (sent.length > 0 ? `?${sent.join("&")}` : "") + (hash !== "" ? `#${hash}` : "");
  const protocol = PROTOCOL.exec(rest);
  if (protocol) {
    out.protocol = protocol[1];
    rest = rest.slice(protocol[0].length);
  }
  const slash = rest.indexOf("/");
  let authority = slash < 0 ? rest : rest.slice(0, slash);
  const path = slash < 0 ? null : rest.slice(slash + 1);
  let port: string | null = null;
  const hp = authority.startsWith("[") && !authority.includes("]:") ? null : HOST_AND_PORT.exec(authority);
  if (hp) [authority, port] = [hp[1]!, hp[2]!];
  out.host = authority.includes("{{") ? [authority] : authority.split(".");
  if (port !== null && port !== "") out.port = port;
  if (path !== null) out.path = path.split("/");
  out.query = query.map((r) => row(r));
  if (hash !== "") out.hash = hash;
  return out;
}

function auth(a: RequestAuth): Json {
  const attr = (key: string, value: string) => ({ key, value, type: "string" });
  switch (a.type) {
    case "bearer":
      return { type: "bearer", bearer: [attr("token", secretForm(a.token, a.hasValue, "token"))] };
    case "basic":
      return {
        type: "basic",
        basic: [attr("username", a.username), attr("password", secretForm(a.password, a.hasValue, "password"))],
      };
    case "apikey":
      return {
        type: "apikey",
        apikey: [attr("key", a.key), attr("value", secretForm(a.value, a.hasValue, "value")), attr("in", a.in)],
      };
    case "none":
      return { type: "noauth" };
  }
}

function body(b: RequestBody): Json | null {
  switch (b.mode) {
    case "none":
      return null;
    case "json":
    case "raw":
      if (b.content === "") return null;
      return { mode: "raw", options: { raw: { language: b.mode === "json" ? "json" : "text" } }, raw: b.content };
    case "form":
    case "urlencoded": {
      const form = b.mode === "form";
      const rows = formRows(b).filter((r) => r.key !== "");
      if (rows.length === 0) return null;
      const mode = form ? "formdata" : "urlencoded";
      return { mode, [mode]: rows.map((r) => row(r, form ? (r.type ?? "text") : undefined)) };
    }
  }
}

function requestItem(r: RequestDocument): Json {
  const params = r.params.filter((p) => p.key !== "");
  const request: Json = {
    method: r.method,
    header: r.headers.filter((h) => h.key !== "" && !isSensitiveHeader(h.key)).map((h) => row(h)),
    url: params.length > 0 ? urlObject(r.url, params) : r.url,
    auth: auth(r.auth),
  };
  const b = body(r.body);
  if (b) request.body = b;
  const item: Json = { name: r.name, request };
  if (r.deprecated) item._pelkan = { deprecated: true };
  return item;
}

function variables(c: Collection, replacements: readonly Replacement[]): Json[] {
  return c.variables.map((v) => {
    const out: Json = {
      key: v.key,
      value: v.secret ? "" : scrubText(v.value ?? "", replacements),
      // The format knows no secret type: ours is marked by its own member, which the import reads back.
      type: "string",
      disabled: !v.enabled,
    };
    if (v.secret) out._pelkan = { secret: true };
    return out;
  });
}

/** The collection as a Postman document, or null when it is gone. */
export function buildPostmanCollection(input: ExportInput, collectionId: string): Json | null {
  const collection = collectionOf(input, collectionId);
  if (!collection) return null;
  const replacements = replacementsFor(input, collection);
  const folders = foldersOf(input, collectionId);
  const folderIds = new Set(folders.map((f) => f.id));
  const children = new Map<string | null, FolderDocument[]>();
  for (const f of folders) {
    const parent = f.parentId !== null && folderIds.has(f.parentId) ? f.parentId : null;
    children.set(parent, [...(children.get(parent) ?? []), f]);
  }
  const requests = new Map<string | null, RequestDocument[]>();
  for (const r of requestsOf(input, collectionId)) {
    // A request whose folder is gone is kept at the top rather than lost.
    const folder = r.folderId !== null && folderIds.has(r.folderId) ? r.folderId : null;
    requests.set(folder, [...(requests.get(folder) ?? []), r]);
  }
  const items = (parent: string | null): Json[] => [
    ...siblingOrder(children.get(parent) ?? []).map((f) => ({ name: f.name, item: items(f.id) })),
    ...siblingOrder(requests.get(parent) ?? []).map((r) => requestItem(scrubRequest(r, replacements))),
  ];
  return {
    info: { name: collection.name, schema: POSTMAN_SCHEMA },
    variable: variables(collection, replacements),
    item: items(null),
  };
}

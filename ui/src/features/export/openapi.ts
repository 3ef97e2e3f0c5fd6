// The OpenAPI 3.0.3 document of one collection.
import type { Collection, KeyValueRow, RequestBody, RequestDocument } from "../../core";
import { collectionOf, isSensitiveHeader, replacementsFor, requestsOf, scrubRequest, type ExportInput } from "./rules";

type Json = Record<string, unknown>;

interface Server {
  url: string;
  variables?: Record<string, { default: string }>;
}

const METHODS = new Set(["get", "put", "post", "delete", "options", "head", "patch", "trace"]);
const LEADING_REFERENCE = /^\{\{\s*([A-Za-z_][A-Za-z0-9_.-]*)\s*\}\}/;
const REFERENCE = /\{\{\s*([A-Za-z_][A-Za-z0-9_.-]*)\s*\}\}/g;
const TEMPLATE = /\{([^/{}]+)\}/g;
const ABSOLUTE = /^(https?:\/\/[^/?#]*)(.*)$/i;

/** The value a server variable starts with: never a secret nor a reserved placeholder. */
function serverDefault(input: ExportInput, collection: Collection, name: string): string {
  const environment = input.environments.find(
    (e) => e.id === input.environmentId && e.workspaceId === input.workspaceId,
  );
  const found =
    environment?.variables.find((v) => v.enabled && v.key === name) ??
    collection.variables.find((v) => v.enabled && v.key === name);
  if (!found || found.secret) return "";
  const value = found.value ?? "";
  return /__pel_/i.test(value) ? "" : value;
}

export function pathAndServer(
  input: ExportInput,
  collection: Collection,
  url: string,
): { path: string; server: Server | null } {
  let text = url.trim();
  for (const cut of ["?", "#"]) {
    const at = text.indexOf(cut);
    if (at >= 0) text = text.slice(0, at);
  }
  const absolute = ABSOLUTE.exec(text);
  if (absolute) {
    try {
      const origin = new URL(text).origin;
      // The path as written, so references in it stay readable (the parser would escape their braces).
      if (origin !== "null") return { path: absolute[2] === "" ? "/" : absolute[2]!, server: { url: origin } };
    } catch {
      // not a usable address: falls through to the plain path
    }
  }
  const reference = LEADING_REFERENCE.exec(text);
  if (reference) {
    const name = reference[1]!;
    const rest = text.slice(reference[0].length);
    return {
      path: rest.startsWith("/") ? rest : `/${rest}`,
      server: { url: `{${name}}`, variables: { [name]: { default: serverDefault(input, collection, name) } } },
    };
  }
  return { path: text.startsWith("/") ? text : `/${text}`, server: null };
}

/**
 * References left in a path become templates, and every template gets its
 * path parameter: validators refuse a template without one.
 */
function templated(path: string): { path: string; names: string[] } {
  const out = path.replace(REFERENCE, (_m, name: string) => `{${name}}`);
  const names: string[] = [];
  for (const m of out.matchAll(TEMPLATE)) if (!names.includes(m[1]!)) names.push(m[1]!);
  return { path: out, names };
}

function parameter(r: KeyValueRow, where: "query" | "header"): Json {
  const p: Json = { name: r.key, in: where, schema: { type: "string" }, example: r.value };
  if (r.description) p.description = r.description;
  return p;
}

/** Enabled rows with a key; a later row of the same name replaces the earlier (validators refuse repeats). */
function uniqueRows(rows: readonly KeyValueRow[], fold: boolean): KeyValueRow[] {
  const byName = new Map<string, KeyValueRow>();
  for (const r of rows) {
    if (!r.enabled || r.key === "") continue;
    const name = fold ? r.key.toLowerCase() : r.key;
    byName.delete(name);
    byName.set(name, r);
  }
  return [...byName.values()];
}

function requestBody(b: RequestBody): Json | null {
  switch (b.mode) {
    case "none":
      return null;
    case "json": {
      if (b.content === "") return null;
      let example: unknown = b.content;
      try {
        example = JSON.parse(b.content);
      } catch {
        // kept as the text itself
      }
      return { content: { "application/json": { schema: { type: "object" }, example } } };
    }
    case "raw":
      if (b.content === "") return null;
      return { content: { "text/plain": { schema: { type: "string" }, example: b.content } } };
    case "form":
    case "urlencoded": {
      const media = b.mode === "form" ? "multipart/form-data" : "application/x-www-form-urlencoded";
      const rows = (b.rows ?? []).filter((r) => r.enabled && r.key !== "");
      if (rows.length > 0) {
        const properties: Record<string, Json> = {};
        for (const r of rows) {
          const p: Json = { type: "string" };
          if (r.description) p.description = r.description;
          if (r.value !== "") p.example = r.value;
          delete properties[r.key];
          properties[r.key] = p;
        }
        return { content: { [media]: { schema: { type: "object", properties } } } };
      }
      if (b.content !== "") return { content: { [media]: { schema: { type: "object" }, example: b.content } } };
      return null;
    }
  }
}

function operation(input: ExportInput, r: RequestDocument, names: string[]): Json {
  const folder = r.folderId === null ? undefined : input.folders.find((f) => f.id === r.folderId);
  const parameters: Json[] = [
    ...names.map((name) => ({ name, in: "path", required: true, schema: { type: "string" } })),
    ...uniqueRows(r.params, false).map((p) => parameter(p, "query")),
    ...uniqueRows(
      r.headers.filter((h) => !isSensitiveHeader(h.key)),
      true,
    ).map((h) => parameter(h, "header")),
  ];
  const op: Json = { summary: r.name, tags: folder ? [folder.name] : [], parameters };
  if (r.deprecated) op.deprecated = true;
  const body = requestBody(r.body);
  if (body) op.requestBody = body;
  // An operation without responses is not a valid document.
  op.responses = { default: { description: "Response" } };
  return op;
}

/** The collection as an OpenAPI document, or null when it is gone. */
export function buildOpenApi(input: ExportInput, collectionId: string): Json | null {
  const collection = collectionOf(input, collectionId);
  if (!collection) return null;
  const replacements = replacementsFor(input, collection);
  const paths: Record<string, Json> = {};
  const servers: Server[] = [];
  const serverForms = new Set<string>();
  for (const original of requestsOf(input, collectionId)) {
    const r = scrubRequest(original, replacements);
    const located = pathAndServer(input, collection, r.url);
    const { path, names } = templated(located.path);
    const lower = (r.method.trim() || "GET").toLowerCase();
    // Methods the format has no member for are kept as extensions.
    const method = METHODS.has(lower) ? lower : `x-${lower}`;
    const entry = (paths[path] ??= {});
    entry[method] = operation(input, r, names);
    if (located.server) {
      if (!entry.servers) entry.servers = [located.server];
      const form = JSON.stringify(located.server);
      if (!serverForms.has(form)) {
        serverForms.add(form);
        servers.push(located.server);
      }
    }
  }
  const doc: Json = { openapi: "3.0.3", info: { title: collection.name, version: "1.0.0" }, paths };
  if (servers.length > 0) doc.servers = servers;
  return doc;
}

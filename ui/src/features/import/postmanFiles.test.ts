// @vitest-environment node
/// <reference types="node" />
// Each fixture collection is read by the import and by the Postman SDK; every
// request must agree on method, URL, query, headers, body and authentication,
// except where one of the import's named rules says otherwise.
import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import Ajv from "ajv";
import addFormats from "ajv-formats";
import { Collection, type Item, type ItemGroup } from "postman-collection";
import { describe, expect, test } from "vitest";
import type { KeyValueRow, RequestAuth, RequestDocument } from "../../core";
import { importLocally } from "./importLocally";
import type { ImportResult } from "./rules";

const here = fileURLToPath(new URL(".", import.meta.url));
const repoRoot = resolve(here, "../../../..");
// The shared fixtures sit beside the repository (a worktree elsewhere may point at them).
const sharedDir = process.env.PELKAN_SHARED_DIR ?? join(repoRoot, "../shared");

type Row = [string, string, boolean];
interface View {
  path: string[];
  method: string;
  url: string;
  query: Row[];
  headers: Row[];
  body: { mode: string; content?: string; rows?: Row[] };
  auth: Record<string, string>;
}

const FIXTURES: [file: string, schema: "2.1" | "2.0", failures: [string, string][]][] = [
  [
    "petstore.v21.json",
    "2.1",
    [
      ["Petstore pre-request script", "scripts are not imported"],
      ["List pets test script", "scripts are not imported"],
      ["Add pet pre-request script", "scripts are not imported"],
      ["Upload photo", "file fields are not imported"],
    ],
  ],
  ["orders.v20.json", "2.0", [["Create order test script", "scripts are not imported"]]],
  [
    "platform.v21.json",
    "2.1",
    [
      ["Legacy login", "This auth type is not imported."],
      ["Signed upload", "This auth type is not imported."],
      ["Signed upload", "This body mode is not imported."],
      ["Graph", "This body mode is not imported."],
    ],
  ],
];

function fixture(file: string): string {
  return readFileSync(join(here, "fixtures", file), "utf8");
}

const rowOf = (r: KeyValueRow): Row => [r.key, r.value, r.enabled];

function decodeQueryPart(part: string): string {
  try {
    return decodeURIComponent(part.replace(/\+/g, " "));
  } catch {
    return part;
  }
}

function ourAuth(a: RequestAuth): Record<string, string> {
  switch (a.type) {
    case "bearer":
      return { type: "bearer", token: a.token ?? "" };
    case "basic":
      return { type: "basic", username: a.username, password: a.password ?? "" };
    case "apikey":
      return { type: "apikey", key: a.key, value: a.value ?? "", in: a.in };
    default:
      return { type: "none" };
  }
}

function ourView(result: ImportResult, r: RequestDocument): View {
  const path: string[] = [];
  for (let id = r.folderId; id !== null;) {
    const folder = result.folders.find((f) => f.id === id)!;
    path.unshift(folder.name);
    id = folder.parentId;
  }
  const body: View["body"] = { mode: r.body.mode };
  if (r.body.mode !== "none") body.content = r.body.content;
  if (r.body.rows) body.rows = r.body.rows.map(rowOf);
  return {
    path,
    method: r.method,
    url: r.url,
    query: r.params.map(rowOf),
    headers: r.headers.map(rowOf),
    body,
    auth: ourAuth(r.auth),
  };
}

/** What the SDK reads, turned into what the import must make by its named rules. */
function expectedView(item: Item, raw: Record<string, unknown>): View {
  const request = item.request;
  const path: string[] = [];
  for (
    let p = item.parent() as ItemGroup<Item> | undefined;
    p && p.parent();
    p = p.parent() as ItemGroup<Item> | undefined
  )
    path.unshift(p.name);

  // Rule: a query read from a URL text is decoded ("+" is a space, escapes undone).
  const fromText = typeof (raw.request as Record<string, unknown>).url === "string" || typeof raw.request === "string";
  let query: Row[] = request.url.query.all().map((q) => [q.key ?? "", q.value ?? "", !q.disabled]);
  if (fromText) query = query.map(([k, v, e]) => [decodeQueryPart(k), decodeQueryPart(v), e]);

  // Rules: oauth1/oauth2 become a bearer token; noauth is none; types without a
  // counterpart are reported and give none.
  const sdkAuth = item.getAuth();
  const p = (name: string) => String(sdkAuth?.parameters().get(name) ?? "");
  let auth: Record<string, string> = { type: "none" };
  switch (sdkAuth?.type) {
    case "bearer":
      auth = { type: "bearer", token: p("token") };
      break;
    case "basic":
      auth = { type: "basic", username: p("username"), password: p("password") };
      break;
    case "apikey":
      auth = { type: "apikey", key: p("key"), value: p("value"), in: p("in") === "query" ? "query" : "header" };
      break;
    case "oauth2":
    case "oauth1":
      auth = { type: "bearer", token: p("accessToken") || p("token") };
      break;
  }

  // Rule: the authentication's own header or query parameter replaces the request's copy.
  let headers: Row[] = request.headers.all().map((h) => [h.key, h.value, !h.disabled]);
  if (auth.type === "bearer" || auth.type === "basic")
    headers = headers.filter(([k]) => k.toLowerCase() !== "authorization");
  if (auth.type === "apikey" && auth.in === "header")
    headers = headers.filter(([k]) => k.toLowerCase() !== auth.key!.toLowerCase());
  if (auth.type === "apikey" && auth.in === "query")
    query = query.filter(([k]) => k.toLowerCase() !== auth.key!.toLowerCase());

  // Rules: form file fields are dropped; GraphQL and file bodies are reported and give none.
  const b = request.body;
  let body: View["body"] = { mode: "none" };
  if (b?.mode === "raw") {
    const language = (b.options as { raw?: { language?: string } } | undefined)?.raw?.language ?? "";
    body = { mode: language.toLowerCase() === "json" ? "json" : "raw", content: b.raw ?? "" };
  } else if (b?.mode === "urlencoded" || b?.mode === "formdata") {
    const list = (b.mode === "urlencoded" ? b.urlencoded : b.formdata).all() as unknown as {
      key: string;
      value?: string;
      disabled?: boolean;
      type?: string;
    }[];
    const rows: Row[] = list.filter((r) => r.type !== "file").map((r) => [r.key, r.value ?? "", !r.disabled]);
    const content = rows
      .filter(([, , e]) => e)
      .map(([k, v]) =>
        `${encodeURIComponent(k)}=${encodeURIComponent(v)}`
          .replace(/%20/g, "+")
          .replace(/[!'()*]/g, (c) => "%" + c.charCodeAt(0).toString(16).toUpperCase()),
      )
      .join("&");
    body = { mode: b.mode === "formdata" ? "form" : "urlencoded", content, rows };
  }

  return { path, method: request.method, url: request.url.toString().split("?")[0]!, query, headers, body, auth };
}

/** The raw JSON of every request item, in the SDK's walk order. */
function rawItems(items: unknown[], out: Record<string, unknown>[] = []): Record<string, unknown>[] {
  for (const entry of items as Record<string, unknown>[]) {
    if (Array.isArray(entry.item)) rawItems(entry.item, out);
    else out.push(typeof entry.request === "string" ? { ...entry, request: { url: entry.request } } : entry);
  }
  return out;
}

describe.each(FIXTURES)("%s", (file, schema, failures) => {
  const text = fixture(file);
  const json = JSON.parse(text) as { item: unknown[]; info: { schema: string } };

  test.runIf(schema === "2.1")("is a valid Postman 2.1 collection", () => {
    const schemaFile = join(sharedDir, "fixtures/postman-collection-v2.1.0.schema.json");
    const ajv = new Ajv({ strict: false, allErrors: true });
    addFormats(ajv);
    const validate = ajv.compile(JSON.parse(readFileSync(schemaFile, "utf8")));
    expect(validate(json), JSON.stringify(validate.errors)).toBe(true);
  });

  test("every request agrees with what the Postman SDK reads", () => {
    const result = importLocally("guest", text, false);
    const sdkItems: Item[] = [];
    new Collection(json as never).forEachItem((item) => void sdkItems.push(item));
    const raws = rawItems(json.item);
    expect(result.requests.map((r) => r.name)).toEqual(sdkItems.map((i) => i.name));
    result.requests.forEach((r, i) => {
      expect(ourView(result, r), r.name).toEqual(expectedView(sdkItems[i]!, raws[i]!));
    });
    expect(result.failures.map((f) => [f.name, f.reason])).toEqual(failures);
    // Variables: a secret is marked by Postman's type or by our own export's member.
    const variables = ((json as { variable?: Record<string, unknown>[] }).variable ?? []).map((v) => [
      v.key,
      v.value,
      v.type === "secret" || (v._pelkan as { secret?: boolean } | undefined)?.secret === true,
    ]);
    expect(result.collections[0]!.variables.map((v) => [v.key, v.value, v.secret])).toEqual(variables);
  });
});

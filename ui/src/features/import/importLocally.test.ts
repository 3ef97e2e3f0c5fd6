import { describe, expect, test } from "vitest";
import type { RequestDocument } from "../../core";
import { importLocally } from "./importLocally";
import { ImportValidationError, type ImportResult } from "./rules";

const V21 = "https://schema.getpostman.com/json/collection/v2.1.0/collection.json";
const V20 = "https://schema.getpostman.com/json/collection/v2.0.0/collection.json";
const V1 = "https://schema.getpostman.com/json/collection/v1.0.0/collection.json";

type Json = Record<string, unknown>;

function collection(items: unknown[], extra: Json = {}, info: Json = {}): string {
  return JSON.stringify({ info: { name: "Shop", schema: V21, ...info }, item: items, ...extra });
}

function get(name: string, url: unknown = "http://localhost/x", request: Json = {}, item: Json = {}): Json {
  return { name, request: { method: "GET", url, ...request }, ...item };
}

function nested(depth: number): unknown[] {
  let items: unknown[] = [get("leaf")];
  for (let d = depth; d >= 1; d--) items = [{ name: `level ${d}`, item: items }];
  return items;
}

function run(text: string, dryRun = false): ImportResult {
  return importLocally("guest", text, dryRun);
}

function only(text: string): RequestDocument {
  const r = run(text);
  expect(r.requests).toHaveLength(1);
  return r.requests[0]!;
}

function failureOf(fn: () => unknown): ImportValidationError {
  try {
    fn();
  } catch (e) {
    expect(e).toBeInstanceOf(ImportValidationError);
    return e as ImportValidationError;
  }
  throw new Error("the import did not fail");
}

const manyRequests = (n: number) => Array.from({ length: n }, (_, i) => get(`r${i}`));
const manyVariables = (n: number) => Array.from({ length: n }, (_, i) => ({ key: `v${i}`, value: String(i) }));

describe("whole-import failures", () => {
  const limit = 10_485_760;
  const cases: [string, () => string, string][] = [
    ["UTF-8 size over 10 MiB (two-byte characters)", () => "é".repeat(limit / 2 + 1), "Import is larger than 10 MB."],
    [
      "a byte-order mark counts toward the size",
      () => "\uFEFF" + " ".repeat(limit - 2),
      "Import is larger than 10 MB.",
    ],
    ["four-byte characters count four bytes", () => "😀".repeat(limit / 4) + "x", "Import is larger than 10 MB."],
    ["not JSON", () => "hello there", "This is not a Postman collection or a cURL command."],
    ["a JSON list", () => "[]", "This is not a Postman collection or a cURL command."],
    ["info missing", () => JSON.stringify({ item: [] }), "This is not a Postman collection or a cURL command."],
    [
      "info not an object",
      () => JSON.stringify({ info: "x", item: [] }),
      "This is not a Postman collection or a cURL command.",
    ],
    [
      "item not a list",
      () => JSON.stringify({ info: {}, item: {} }),
      "This is not a Postman collection or a cURL command.",
    ],
    [
      "an OpenAPI document",
      () => JSON.stringify({ openapi: "3.0.3", info: {}, paths: {} }),
      "The desktop app does not import OpenAPI files yet. Use a Postman collection or a cURL command.",
    ],
    [
      "a Swagger document",
      () => JSON.stringify({ swagger: "2.0" }),
      "The desktop app does not import OpenAPI files yet. Use a Postman collection or a cURL command.",
    ],
    ["a v1 schema", () => collection([], {}, { schema: V1 }), "Postman Collection v1 is not supported. Use v2.1."],
    ["folders 17 deep", () => collection(nested(17)), "Folders can nest up to 16 levels."],
    [
      "101 variables",
      () => collection([], { variable: manyVariables(101) }),
      "A collection can have at most 100 variables.",
    ],
    ["2,001 requests", () => collection(manyRequests(2001)), "An import can include at most 2000 requests."],
    [
      "5,001 items with failures",
      () => collection([...manyRequests(2000), ...Array(3001).fill(7)]),
      "An import can include at most 5000 items.",
    ],
    ["an unclosed quote in cURL", () => "curl 'http://h/x", "This cURL command could not be parsed."],
    ["cURL without a URL", () => "curl -s -X POST", "This cURL command has no URL."],
  ];
  test.each(cases)("%s", (_name, text, message) => {
    const e = failureOf(() => run(text()));
    expect(e).toMatchObject({ message, status: 422, code: "validation_error" });
  });
});

describe("texts accepted at the edges", () => {
  const cases: [
    string,
    () => string,
    Partial<Record<"requests" | "folders" | "variables", number>>,
    ImportResult["format"],
  ][] = [
    [
      "a byte-order mark and white space",
      () => "\uFEFF \n\t" + collection([get("a")]) + "\n ",
      { requests: 1 },
      "postman",
    ],
    ["exactly 10 MiB of text", () => collection([get("a")]).padEnd(10_485_760, " "), { requests: 1 }, "postman"],
    ["a v2.0 schema", () => collection([get("a")], {}, { schema: V20 }), { requests: 1 }, "postman"],
    ["a folder at level 16", () => collection(nested(16)), { requests: 1, folders: 16 }, "postman"],
    ["exactly 2,000 requests", () => collection(manyRequests(2000)), { requests: 2000 }, "postman"],
    ["exactly 100 variables", () => collection([], { variable: manyVariables(100) }), { variables: 100 }, "postman"],
    ["curl.exe", () => "curl.exe http://h/x", { requests: 1 }, "curl"],
    ["CURL in capitals", () => "CURL http://h/x", { requests: 1 }, "curl"],
    ["curl between single quotes", () => "'curl' http://h/x", { requests: 1 }, "curl"],
  ];
  test.each(cases)("%s", (_name, text, counts, format) => {
    const r = run(text());
    expect(r.format).toBe(format);
    expect(r.counts).toMatchObject({ requests: 0, folders: 0, variables: 0, ...counts });
    expect(r.imported).toBe(1 + r.counts.requests + r.counts.folders + r.counts.variables);
  });
});

describe("authentication", () => {
  const basicFolder = (items: unknown[]) => ({
    name: "Admin",
    auth: {
      type: "basic",
      basic: [
        { key: "username", value: "ann" },
        { key: "password", value: "pw" },
      ],
    },
    item: items,
  });
  const authorization = {
    header: [
      { key: "Authorization", value: "Basic old" },
      { key: "Accept", value: "*/*" },
    ],
  };

  test("a folder's basic auth reaches a request without its own and replaces its Authorization header", () => {
    const r = only(collection([basicFolder([get("inherits", "http://h/", authorization)])]));
    expect(r.auth).toMatchObject({ type: "basic", username: "ann", password: "pw", hasValue: true, secretEdit: "set" });
    expect(r.headers).toEqual([{ key: "Accept", value: "*/*", enabled: true }]);
  });

  test.each([
    ["noauth", { type: "noauth" }],
    ["none", { type: "none" }],
  ])("auth type %s under that folder gives no authentication and keeps the header", (_t, auth) => {
    const r = only(collection([basicFolder([get("opts out", "http://h/", { ...authorization, auth })])]));
    expect(r.auth).toEqual({ type: "none" });
    expect(r.headers.map((h) => h.key)).toEqual(["Authorization", "Accept"]);
  });

  test.each([
    ["an API key in the query drops its query parameter", "query", ["page"], ["API_KEY", "X-Trace"]],
    ["an API key in a header drops its header", "header", ["API_KEY", "page"], ["X-Trace"]],
  ])("%s", (_name, where, params, headers) => {
    const r = only(
      collection([
        get("k", "http://h/x?API_KEY=old&page=2", {
          auth: { type: "apikey", apikey: { key: "api_key", value: "s3cret", in: where } },
          header: [
            { key: "api_key", value: "old" },
            { key: "X-Trace", value: "1" },
          ].filter((h) => where === "header" || h.key !== "api_key"),
        }),
      ]),
    );
    expect(r.auth).toMatchObject({ type: "apikey", key: "api_key", value: "s3cret", in: where });
    expect(r.params.map((p) => p.key)).toEqual(params);
    expect(r.headers.map((h) => h.key)).toEqual(headers.filter((h) => h !== "API_KEY"));
  });

  test.each([
    [
      "oauth2 with an access token",
      {
        type: "oauth2",
        oauth2: [
          { key: "accessToken", value: "at-1" },
          { key: "tokenType", value: "Bearer" },
        ],
      },
      "at-1",
    ],
    ["oauth2 falls back to its token", { type: "oauth2", oauth2: { token: "t-2" } }, "t-2"],
    ["oauth1 with an access token", { type: "oauth1", oauth1: { accessToken: "at-3" } }, "at-3"],
    ["bearer in the 2.0 object form", { type: "bearer", bearer: { token: "b-4" } }, "b-4"],
  ])("%s becomes a bearer token", (_name, auth, token) => {
    expect(only(collection([get("o", "http://h/", { auth })])).auth).toEqual({
      type: "bearer",
      token,
      hasValue: true,
      secretEdit: "set",
      secretOriginal: token,
    });
  });

  test("digest is reported and the request kept without authentication", () => {
    const r = run(
      collection([
        get("Digest me", "http://h/", { auth: { type: "digest", digest: [{ key: "username", value: "u" }] } }),
      ]),
    );
    expect(r.requests[0]!.auth).toEqual({ type: "none" });
    expect(r.failures).toEqual([{ name: "Digest me", reason: "This auth type is not imported." }]);
    expect(r).toMatchObject({ imported: 2, total: 3 });
  });

  test("collection auth is inherited at every depth and an unsupported folder auth stops it", () => {
    const r = run(
      collection(
        [
          { name: "A", item: [{ name: "B", item: [get("deep")] }] },
          { name: "Hawk", auth: { type: "hawk" }, item: [get("under hawk")] },
        ],
        { auth: { type: "bearer", bearer: [{ key: "token", value: "top" }] } },
      ),
    );
    expect(r.requests.map((q) => [q.name, q.auth.type])).toEqual([
      ["deep", "bearer"],
      ["under hawk", "none"],
    ]);
    expect(r.failures).toEqual([{ name: "Hawk", reason: "This auth type is not imported." }]);
    expect(r.counts.secrets).toEqual(["deep"]);
  });
});

describe("URLs and rows", () => {
  test.each<[string, unknown, string, [string, string, boolean][]]>([
    [
      "a string request splits and decodes its query",
      "http://localhost/a?b=1+2",
      "http://localhost/a",
      [["b", "1 2", true]],
    ],
    [
      "percent escapes decoded, malformed kept",
      "http://h/?q=%41%20b&bad=%E0%A4%A&flag",
      "http://h/",
      [
        ["q", "A b", true],
        ["bad", "%E0%A4%A", true],
        ["flag", "", true],
      ],
    ],
    [
      "empty pieces dropped, fragment cut from the query",
      "http://h/p?&a=1&&b=2#frag",
      "http://h/p",
      [
        ["a", "1", true],
        ["b", "2", true],
      ],
    ],
    ["a fragment without query stays", "  http://h/p#top  ", "http://h/p#top", []],
    [
      "object parts assembled without raw",
      { protocol: "http", host: ["localhost"], port: "8080", path: ["v1", "users"] },
      "http://localhost:8080/v1/users",
      [],
    ],
    [
      "a blank raw is assembled from its pieces",
      { raw: "  ", host: "api.test", path: "/x", query: [{ key: "a", value: "1", disabled: true }] },
      "api.test/x",
      [["a", "1", false]],
    ],
    [
      "raw with query rows uses the rows",
      { raw: "http://h/?a=1", query: [{ key: "a", value: "from rows" }] },
      "http://h/",
      [["a", "from rows", true]],
    ],
    ["raw without query rows uses its own query", { raw: "http://h/?a=1", query: [] }, "http://h/", [["a", "1", true]]],
    [
      "path variables filled, a port left alone",
      {
        raw: "http://h:8080/a/:id/:none",
        variable: [
          { key: "8080", value: "x" },
          { key: "id", value: "7" },
          { key: "none", value: "" },
        ],
      },
      "http://h:8080/a/7/:none",
      [],
    ],
    [
      "path segments given as objects",
      { host: ["h", "test"], path: [{ type: "string", value: "users" }, ":id"] },
      "h.test/users/:id",
      [],
    ],
  ])("%s", (_name, url, expected, params) => {
    const r = only(collection([typeof url === "string" ? { name: "s", request: url } : get("o", url)]));
    expect(r.url).toBe(expected);
    expect(r.params.map((p) => [p.key, p.value, p.enabled])).toEqual(params);
    if (typeof url === "string") expect(r.method).toBe("GET");
  });

  test("header rows: objects with descriptions, the short string form, and unreadable entries dropped", () => {
    const r = only(
      collection([
        get("h", "http://h/", {
          header: [
            { key: "A", value: "1", disabled: true, description: "x".repeat(1200) },
            { key: "B", value: 2, description: { content: "from content", type: "text/plain" } },
            "C:  three : parts ",
            ":no key",
            42,
          ],
        }),
      ]),
    );
    expect(r.headers).toEqual([
      { key: "A", value: "1", enabled: false, description: "x".repeat(1000) },
      { key: "B", value: "2", enabled: true, description: "from content" },
      { key: "C", value: "three : parts", enabled: true },
    ]);
  });
});

describe("bodies", () => {
  test.each<[string, unknown, Partial<RequestDocument["body"]>, string[]]>([
    [
      "raw JSON",
      { mode: "raw", raw: '{"a":1}', options: { raw: { language: "JSON" } } },
      { mode: "json", content: '{"a":1}' },
      [],
    ],
    ["raw text", { mode: "raw", raw: "plain" }, { mode: "raw", content: "plain" }, []],
    ["raw that is not text", { mode: "raw", raw: { a: 1 } }, { mode: "raw", content: "" }, []],
    [
      "urlencoded keeps disabled rows out of the content",
      {
        mode: "urlencoded",
        urlencoded: [
          { key: "a b", value: "x&y" },
          { key: "off", value: "1", disabled: true },
        ],
      },
      {
        mode: "urlencoded",
        content: "a+b=x%26y",
        rows: [
          { key: "a b", value: "x&y", enabled: true },
          { key: "off", value: "1", enabled: false },
        ],
      },
      [],
    ],
    [
      "formdata drops file fields",
      {
        mode: "formdata",
        formdata: [
          { key: "note", value: "hi", type: "text" },
          { key: "upload", src: "/tmp/a.png", type: "file" },
        ],
      },
      { mode: "form", content: "note=hi", rows: [{ key: "note", value: "hi", enabled: true, type: "text" }] },
      ["file fields are not imported"],
    ],
    [
      "graphql is reported",
      { mode: "graphql", graphql: { query: "{ a }" } },
      { mode: "none", content: "" },
      ["This body mode is not imported."],
    ],
    ["an empty mode is no body", { mode: "" }, { mode: "none", content: "" }, []],
  ])("%s", (_name, body, expected, reasons) => {
    const r = run(collection([get("Body", "http://h/", { method: "POST", body })]));
    expect(r.requests[0]!.body).toEqual(expected.rows ? expected : { ...expected });
    expect(r.failures.map((f) => [f.name, f.reason])).toEqual(reasons.map((reason) => ["Body", reason]));
  });
});

describe("variables", () => {
  test("each refusal is named after its key and the rest go in", () => {
    const r = run(
      collection([], {
        variable: [
          { key: " host ", value: "h" },
          { key: "host", value: "again" },
          { key: "__PEL_x", value: "1" },
          { key: "ref", value: "{{ __pel_y}}" },
          { key: "9lives", value: "1" },
          { key: "", value: "1" },
          { key: "long", value: "v".repeat(8193) },
          "nope",
          { key: "token", value: "t0k", type: "Secret" },
          { key: "marked", value: "", _pelkan: { secret: true } },
          { key: "off", value: 3, disabled: true },
        ],
      }),
    );
    expect(r.failures).toEqual([
      { name: "host", reason: "Variable keys must be unique." },
      { name: "__PEL_x", reason: "Names starting with __pel_ are reserved." },
      { name: "ref", reason: "Names starting with __pel_ are reserved." },
      { name: "9lives", reason: "Variable keys must start with a letter or underscore." },
      { name: "variable", reason: "Variable keys must start with a letter or underscore." },
      { name: "long", reason: "This variable value is too long." },
      { name: "variable", reason: "This variable could not be read." },
    ]);
    expect(r.collections[0]!.variables).toEqual([
      { key: "host", value: "h", enabled: true, secret: false, hasValue: false },
      {
        key: "token",
        value: "t0k",
        enabled: true,
        secret: true,
        hasValue: true,
        secretEdit: "set",
        secretOriginal: "t0k",
      },
      {
        key: "marked",
        value: "",
        enabled: true,
        secret: true,
        hasValue: false,
        secretEdit: "set",
        secretOriginal: null,
      },
      { key: "off", value: "3", enabled: false, secret: false, hasValue: false },
    ]);
    expect(r.counts.secrets).toEqual(["token", "marked"]);
  });
});

describe("checks on a request", () => {
  const rows = (n: number) => Array.from({ length: n }, (_, i) => ({ key: `k${i}`, value: "v" }));
  test.each<[string, Json, string | null]>([
    ["a lower-case method is upper-cased", { method: " patch " }, null],
    ["a method with a space", { method: "GET /" }, "Use an HTTP method such as GET or POST."],
    ["a method of 17 characters", { method: "A".repeat(17) }, "Use an HTTP method such as GET or POST."],
    [
      "a URL of 8,192 before a long query",
      { url: `http://h/${"a".repeat(8183)}?q=${"b".repeat(9000)}` },
      "A query parameter is too long.",
    ],
    ["a URL of 8,193", { url: `http://h/${"a".repeat(8184)}` }, "The URL is too long."],
    ["a body of 1 MiB", { body: { mode: "raw", raw: "x".repeat(1_048_576) } }, null],
    ["a body over 1 MiB", { body: { mode: "raw", raw: "x".repeat(1_048_577) } }, "The body is too large."],
    ["50 headers", { header: rows(50) }, null],
    ["51 headers", { header: rows(51) }, "This request has more than 50 headers."],
    [
      "51 query parameters",
      { url: { raw: "http://h/", query: rows(51) } },
      "This request has more than 50 query parameters.",
    ],
    ["a header key of 257", { header: [{ key: "k".repeat(257), value: "v" }] }, "A header is too long."],
    [
      "a header value holding a reserved reference",
      { header: [{ key: "X", value: "a {{ __pel_secret}}" }] },
      "Names starting with __pel_ are reserved.",
    ],
    ["a reserved reference in the URL", { url: "http://h/{{__PEL_x}}" }, "Names starting with __pel_ are reserved."],
    [
      "a reserved reference in the body",
      { body: { mode: "raw", raw: "{{__pel_b}}" } },
      "Names starting with __pel_ are reserved.",
    ],
    [
      "an auth secret of 8,193",
      { auth: { type: "bearer", bearer: [{ key: "token", value: "t".repeat(8193) }] } },
      "The auth secret is too long.",
    ],
    [
      "a reserved reference in the auth secret",
      { auth: { type: "bearer", bearer: [{ key: "token", value: "{{__pel_t}}" }] } },
      "Names starting with __pel_ are reserved.",
    ],
  ])("%s", (_name, request, reason) => {
    const r = run(collection([get("Checked", "http://h/", request)]));
    if (reason === null) {
      expect(r.failures).toEqual([]);
      expect(r.requests[0]!.method).toMatch(/^[A-Z]+$/);
    } else {
      expect(r.requests).toEqual([]);
      expect(r.failures).toEqual([{ name: "Checked", reason }]);
    }
  });

  test.each<[string, unknown, string]>([
    ["a reserved name", "__pel_x", "Names starting with __pel_ are reserved."],
    ["201 characters", "n".repeat(201), "The name is too long."],
    ["101 characters outside the basic plane", "😀".repeat(101), "The name is too long."],
  ])("a request name: %s", (_name, name, reason) => {
    const r = run(collection([get(name as string)]));
    expect(r.failures).toEqual([{ name: (name as string).slice(0, 200), reason }]);
  });

  test("100 characters outside the basic plane fit in a name", () => {
    expect(only(collection([get("😀".repeat(100))])).name).toHaveLength(200);
  });
});

describe("the walk", () => {
  test("ids, sort keys counted with failed items, folders in order, scripts reported", () => {
    const script = (listen: string, exec: unknown) => ({ listen, script: { type: "text/javascript", exec } });
    const r = run(
      collection(
        [
          {
            name: "  First  ",
            event: [script("prerequest", ["", "  "])],
            item: [get("a"), 5, get("b", "http://h/", {}, { event: [script("test", ["pm.test()"])] })],
          },
          "not an item",
          { name: "__pel_hidden", item: [get("never")] },
          { request: "http://h/untitled", event: [script("prerequest", "console.log(1)")] },
          { name: "Second", item: [] },
          { name: "bad", request: 42 },
        ],
        { event: [script("test", ["// check", "x()"])] },
      ),
    );
    expect(r.collections[0]).toMatchObject({ workspaceId: "guest", name: "Shop", sortKey: "z", variables: [] });
    expect(r.collections[0]!.id).toMatch(/^col_[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
    expect(r.folders.map((f) => [f.name, f.sortKey, f.parentId, f.collectionId === r.collections[0]!.id])).toEqual([
      ["First", "000000", null, true],
      ["Second", "000004", null, true],
    ]);
    expect(r.folders[0]!.id).toMatch(/^fld_.{36}$/);
    const first = r.folders[0]!.id;
    expect(r.requests.map((q) => [q.name, q.sortKey, q.folderId, q.formatVersion, q.deprecated])).toEqual([
      ["a", "000000", first, 1, false],
      ["b", "000002", first, 1, false],
      ["Untitled request", "000003", null, 1, false],
    ]);
    expect(r.requests[0]!.id).toMatch(/^req_.{36}$/);
    expect(r.failures).toEqual([
      { name: "Shop test script", reason: "scripts are not imported" },
      { name: "Item", reason: "This item could not be read." },
      { name: "b test script", reason: "scripts are not imported" },
      { name: "Item", reason: "This item could not be read." },
      { name: "__pel_hidden", reason: "Names starting with __pel_ are reserved." },
      { name: "Untitled request pre-request script", reason: "scripts are not imported" },
      { name: "bad", reason: "This request could not be read." },
    ]);
    expect(r).toMatchObject({ format: "postman", imported: 1 + 2 + 3, total: 6 + 7, dryRun: false });
    expect(r.counts).toEqual({ requests: 3, folders: 2, variables: 0, secrets: [], collections: ["Shop"] });
  });

  test.each([
    ["a reserved collection name", "__pel_shop", "Names starting with __pel_ are reserved."],
    ["a collection name of 201", "c".repeat(201), "The name is too long."],
  ])("%s imports nothing", (_name, name, reason) => {
    const r = run(collection([get("a")], { variable: manyVariables(2) }, { name }));
    expect(r).toMatchObject({
      imported: 0,
      total: 1,
      failures: [{ name: "collection", reason }],
      collections: [],
      requests: [],
      folders: [],
    });
  });

  test("a missing or blank collection name, deprecated marks and the dry-run flag", () => {
    const r = run(
      collection(
        [
          get("old", "http://h/", {}, { _pelkan: { deprecated: true } }),
          get("not", "http://h/", {}, { _pelkan: { deprecated: "true" } }),
        ],
        {},
        { name: "  " },
      ),
      true,
    );
    expect(r.collections[0]!.name).toBe("Imported collection");
    expect(r.requests.map((q) => q.deprecated)).toEqual([true, false]);
    expect(r.dryRun).toBe(true);
  });
});

describe("cURL", () => {
  test.each<[string, string, Json, [string, string][]]>([
    [
      "a file read keeps the request as a GET without a body",
      "curl -d @body.json http://h:81/x",
      { name: "h:81", method: "GET", body: { mode: "none", content: "" } },
      [["h:81", "file reads are not imported"]],
    ],
    ["a URL without a scheme", "curl localhost:3000/x", { name: "Imported request", url: "localhost:3000/x" }, []],
    ["the same URL with its scheme", "curl http://localhost:3000/x", { name: "localhost:3000" }, []],
    ["a scheme the URL parser reads with backslashes", "curl 'https:\\\\api.test/v1'", { name: "api.test" }, []],
    [
      "a form body gets its rows",
      "curl -u ann:pw -d 'a=1&b=x+y' http://h/f",
      {
        method: "POST",
        body: {
          mode: "urlencoded",
          content: "a=1&b=x+y",
          rows: [
            { key: "a", value: "1", enabled: true },
            { key: "b", value: "x y", enabled: true },
          ],
        },
        auth: {
          type: "basic",
          username: "ann",
          password: "pw",
          hasValue: true,
          secretEdit: "set",
          secretOriginal: "pw",
        },
      },
      [],
    ],
  ])("%s", (_name, command, request, failures) => {
    const r = run(command);
    expect(r.format).toBe("curl");
    expect(r.collections).toMatchObject([{ name: "Imported cURL", variables: [], sortKey: "z" }]);
    expect(r.requests[0]).toMatchObject({
      folderId: null,
      sortKey: "000000",
      deprecated: false,
      formatVersion: 1,
      ...request,
    });
    expect(r.failures.map((f) => [f.name, f.reason])).toEqual(failures);
    expect(r.imported).toBe(2);
  });

  test("a refused request makes no collection", () => {
    const r = run(`curl -H 'X: {{__pel_a}}' http://h/`);
    expect(r).toMatchObject({
      imported: 0,
      total: 1,
      collections: [],
      requests: [],
      failures: [{ name: "h", reason: "Names starting with __pel_ are reserved." }],
    });
  });

  test("what the parser could not carry over is reported once each", () => {
    // A proxy is only how curl runs and is not reported; a multipart field changes what it sends.
    const r = run("curl -x http://proxy.test:3128 -F a=1 -F b=2 http://h/");
    expect(r.failures).toEqual([{ name: "h", reason: "-F is not imported" }]);
  });

  test("a bearer header counts as a secret", () => {
    expect(run(`curl -H 'Authorization: Bearer abc' http://h/`).counts.secrets).toEqual(["h"]);
  });
});

// @vitest-environment node
// The Postman export: shapes from small workspaces, each file judged by the
// SDK and the v2.1.0 schema; a round trip through the import.
import { describe, expect, test } from "vitest";
import type { KeyValueRow, RequestDocument } from "../../core";
import { collection, folder, request, variable, workspaceState } from "../../core/testing";
import { importLocally } from "../import";
import { postmanSchemaErrors, sdkItems } from "./judges";
import { buildPostmanCollection, POSTMAN_SCHEMA } from "./postman";
import { exportFileName, type ExportInput } from "./rules";

type Json = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any

const row = (key: string, value: string, more: Partial<KeyValueRow> = {}): KeyValueRow => ({
  key,
  value,
  enabled: true,
  ...more,
});

function exported(input: ExportInput, id = "col"): Json {
  const doc = buildPostmanCollection(input, id) as Json;
  expect(postmanSchemaErrors(doc)).toBeNull();
  // What we write and what the SDK rebuilds must be the same address.
  for (const item of sdkItems(doc)) expect(item.request.url.toString()).not.toMatch(/^\?/);
  return doc;
}

function one(fields: Partial<RequestDocument>, variables = [variable("base", "http://127.0.0.1:1")]): Json {
  const doc = exported(
    workspaceState({ collections: [collection("col", { variables })], requests: [request("r", fields)] }),
  );
  return doc.item[0];
}

describe("file names", () => {
  test.each([
    ["My API: v2/beta", "postman", "My-API-v2-beta.postman_collection.json"],
    ["***", "postman", "collection.postman_collection.json"],
    ["--a--", "openapi", "-a-.openapi.json"],
    ["Petstore", "openapi", "Petstore.openapi.json"],
    ["Prod  Ω", "environment", "Prod.postman_environment.json"],
    ["", "environment", "environment.postman_environment.json"],
  ] as const)("%j as %s is %s", (name, kind, expected) => {
    expect(exportFileName(name, kind)).toBe(expected);
  });
});

describe("requests", () => {
  test.each<[string, Partial<RequestDocument>, (item: Json) => unknown, unknown]>([
    [
      "a bearer reference is kept trimmed",
      { auth: { type: "bearer", token: " {{ token }} ", hasValue: true, secretEdit: "keep", secretOriginal: null } },
      (i) => i.request.auth,
      { type: "bearer", bearer: [{ key: "token", value: "{{ token }}", type: "string" }] },
    ],
    [
      "a literal bearer becomes the placeholder",
      { auth: { type: "bearer", token: "abc.def", hasValue: true, secretEdit: "keep", secretOriginal: null } },
      (i) => i.request.auth.bearer[0].value,
      "{{__pel_token}}",
    ],
    [
      "a saved bearer not in memory becomes the placeholder",
      { auth: { type: "bearer", token: null, hasValue: true, secretEdit: "keep", secretOriginal: null } },
      (i) => i.request.auth.bearer[0].value,
      "{{__pel_token}}",
    ],
    [
      "an empty bearer stays empty",
      { auth: { type: "bearer", token: "", hasValue: false, secretEdit: "keep", secretOriginal: null } },
      (i) => i.request.auth.bearer[0].value,
      "",
    ],
    [
      "basic keeps the user and hides the password",
      {
        auth: {
          type: "basic",
          username: "ann",
          password: "pw",
          hasValue: true,
          secretEdit: "keep",
          secretOriginal: null,
        },
      },
      (i) => i.request.auth.basic,
      [
        { key: "username", value: "ann", type: "string" },
        { key: "password", value: "{{__pel_password}}", type: "string" },
      ],
    ],
    [
      "an API key in the query",
      {
        auth: {
          type: "apikey",
          key: "api_key",
          value: "{{k}}",
          in: "query",
          hasValue: true,
          secretEdit: "keep",
          secretOriginal: null,
        },
      },
      (i) => i.request.auth,
      {
        type: "apikey",
        apikey: [
          { key: "key", value: "api_key", type: "string" },
          { key: "value", value: "{{k}}", type: "string" },
          { key: "in", value: "query", type: "string" },
        ],
      },
    ],
    ["no authentication", {}, (i) => i.request.auth, { type: "noauth" }],
    [
      "hand-set credential headers are left out",
      {
        headers: [
          row("Authorization", "Bearer x"),
          row("cookie", "s=1"),
          row("X-API-KEY", "k"),
          row("X-Trace", "1"),
          row("", "keyless"),
        ],
      },
      (i) => i.request.header,
      [{ key: "X-Trace", value: "1" }],
    ],
    [
      "rows carry description and disabled only when they have them",
      {
        headers: [
          row("A", "1", { description: "first" }),
          row("B", "2", { enabled: false }),
          row("C", "3", { description: "" }),
        ],
      },
      (i) => i.request.header,
      [
        { key: "A", value: "1", description: "first" },
        { key: "B", value: "2", disabled: true },
        { key: "C", value: "3" },
      ],
    ],
    ["an empty JSON body gives no body", { body: { mode: "json", content: "" } }, (i) => "body" in i.request, false],
    [
      "a JSON body",
      { body: { mode: "json", content: '{"a":1}' } },
      (i) => i.request.body,
      { mode: "raw", options: { raw: { language: "json" } }, raw: '{"a":1}' },
    ],
    ["a raw body", { body: { mode: "raw", content: "hi" } }, (i) => i.request.body.options.raw.language, "text"],
    [
      "form rows without keys give no body",
      { body: { mode: "form", content: "", rows: [row("", "x", { type: "text" })] } },
      (i) => "body" in i.request,
      false,
    ],
    [
      "form rows carry their type after the value",
      {
        body: {
          mode: "form",
          content: "a=1",
          rows: [row("a", "1", { type: "text" }), row("b", "2", { enabled: false, description: "d" })],
        },
      },
      (i) => [i.request.body.mode, i.request.body.formdata.map((r: Json) => Object.keys(r))],
      [
        "formdata",
        [
          ["key", "value", "type"],
          ["key", "value", "type", "description", "disabled"],
        ],
      ],
    ],
    [
      "urlencoded content without rows is split and not decoded",
      { body: { mode: "urlencoded", content: "a=1%202&&=x&b" } },
      (i) => i.request.body.urlencoded,
      [
        { key: "a", value: "1%202" },
        { key: "b", value: "" },
      ],
    ],
    ["a deprecated request is marked", { deprecated: true }, (i) => i._pelkan, { deprecated: true }],
    ["no mark otherwise", {}, (i) => "_pelkan" in i, false],
    ["a URL without parameters stays text", { url: "{{base}}/users" }, (i) => i.request.url, "{{base}}/users"],
    [
      "parameters give the whole URL object, the variable host kept",
      { url: "{{base}}/users/42", params: [row("q", "a b"), row("off", "1", { enabled: false }), row("", "x")] },
      (i) => i.request.url,
      {
        raw: "{{base}}/users/42?q=a b",
        host: ["{{base}}"],
        path: ["users", "42"],
        query: [
          { key: "q", value: "a b" },
          { key: "off", value: "1", disabled: true },
        ],
      },
    ],
    [
      "an absolute URL is broken into its parts",
      { url: "https://api.example.com:8443/v1/items/?x=1#top", params: [row("page", "2")] },
      (i) => i.request.url,
      {
        raw: "https://api.example.com:8443/v1/items/?x=1&page=2#top",
        protocol: "https",
        host: ["api", "example", "com"],
        port: "8443",
        path: ["v1", "items", ""],
        query: [
          { key: "x", value: "1" },
          { key: "page", value: "2" },
        ],
        hash: "top",
      },
    ],
    [
      "variable host and port",
      { url: "{{host}}:{{port}}", params: [row("a", "1")] },
      (i) => [i.request.url.host, i.request.url.port, i.request.url.path],
      [["{{host}}"], "{{port}}", undefined],
    ],
  ])("%s", (_name, fields, pick, expected) => {
    expect(pick(one(fields))).toEqual(expected);
  });

  test("the SDK rebuilds the address the URL object gives", () => {
    const item = one({ url: "http://127.0.0.1:8080/a/b", params: [row("q", "1"), row("r", "x y")] });
    const [sdk] = sdkItems({ info: { name: "c", schema: POSTMAN_SCHEMA }, item: [item] });
    expect(sdk!.request.url.toString()).toBe("http://127.0.0.1:8080/a/b?q=1&r=x y");
    expect(sdk!.request.url.query.all().map((p) => [p.key, p.value])).toEqual([
      ["q", "1"],
      ["r", "x y"],
    ]);
  });
});

describe("the collection", () => {
  test("members in order, secret variables emptied and marked, their values referenced in the requests", () => {
    const variables = [
      variable("base", "http://h", { enabled: false }),
      variable("tok", "s3cret-value", { secret: true, hasValue: true }),
      variable("empty", null, { secret: true }),
    ];
    const doc = exported(
      workspaceState({
        collections: [collection("col", { name: "Shop", variables })],
        requests: [
          request("r", {
            url: "http://h/s3cret-value/x",
            params: [row("t", "s3cret-value", { description: "was s3cret-value" })],
            headers: [row("X-T", "pre-s3cret-value")],
            body: { mode: "urlencoded", content: "t=s3cret-value", rows: [row("t", "s3cret-value")] },
          }),
        ],
      }),
    );
    expect(Object.keys(doc)).toEqual(["info", "variable", "item"]);
    expect(doc.info).toEqual({ name: "Shop", schema: POSTMAN_SCHEMA });
    expect(doc.variable).toEqual([
      { key: "base", value: "http://h", type: "string", disabled: true },
      { key: "tok", value: "", type: "string", disabled: false, _pelkan: { secret: true } },
      { key: "empty", value: "", type: "string", disabled: false, _pelkan: { secret: true } },
    ]);
    const text = JSON.stringify(doc);
    expect(text).not.toContain("s3cret-value");
    expect(doc.item[0].request.url.raw).toBe("http://h/{{tok}}/x?t={{tok}}");
    expect(doc.item[0].request.header[0].value).toBe("pre-{{tok}}");
    expect(doc.item[0].request.url.query[0].description).toBe("was {{tok}}");
  });

  test("folders come before requests, each by sort key in code-unit order, then by name", () => {
    const doc = exported(
      workspaceState({
        collections: [collection("col")],
        folders: [
          folder("f1", null, { name: "lower", sortKey: "a" }),
          folder("f2", null, { name: "upper", sortKey: "B" }),
          folder("f3", "f1", { name: "inner", sortKey: "" }),
        ],
        requests: [
          request("r1", { name: "zeta", sortKey: "a" }),
          request("r2", { name: "Alpha", sortKey: "a" }),
          request("r3", { name: "first", sortKey: "A" }),
          request("r4", { name: "deep", folderId: "f3" }),
          request("r5", { name: "lost", folderId: "fld_gone" }),
        ],
      }),
    );
    const names = (items: Json[]): unknown[] => items.map((i) => (i.item ? [i.name, names(i.item)] : i.name));
    expect(names(doc.item)).toEqual([
      ["upper", []],
      ["lower", [["inner", ["deep"]]]],
      "lost",
      "first",
      "Alpha",
      "zeta",
    ]);
  });

  test("a collection that is gone exports nothing", () => {
    expect(buildPostmanCollection(workspaceState({}), "col_gone")).toBeNull();
  });
});

describe("round trip through the import", () => {
  test("folders, requests, rows, bodies and authentication come back; a literal token is refused as reserved", () => {
    const tokenRef = {
      type: "bearer",
      token: "{{tok}}",
      hasValue: true,
      secretEdit: "keep",
      secretOriginal: null,
    } as const;
    const requests = [
      request("r1", {
        name: "List",
        url: "{{base}}/users",
        params: [row("q", "a b"), row("off", "1", { enabled: false })],
        headers: [row("X-A", "1", { description: "d" })],
        auth: tokenRef,
        sortKey: "a",
      }),
      request("r2", {
        name: "Create",
        method: "POST",
        folderId: "f1",
        url: "http://127.0.0.1:9/items",
        body: { mode: "json", content: '{"n":1}' },
        sortKey: "a",
      }),
      request("r3", {
        name: "Form",
        method: "POST",
        folderId: "f1",
        body: { mode: "form", content: "a=1", rows: [row("a", "1", { type: "text" })] },
        sortKey: "b",
        deprecated: true,
      }),
      request("r4", {
        name: "Login",
        method: "POST",
        body: { mode: "urlencoded", content: "u=x&p={", rows: [row("u", "x"), row("p", "{")] },
        auth: {
          type: "basic",
          username: "ann",
          password: "{{pw}}",
          hasValue: true,
          secretEdit: "keep",
          secretOriginal: null,
        },
        sortKey: "b",
      }),
      request("r5", {
        name: "Literal",
        auth: { type: "bearer", token: "plain", hasValue: true, secretEdit: "keep", secretOriginal: null },
        sortKey: "c",
      }),
    ];
    const doc = exported(
      workspaceState({
        collections: [
          collection("col", {
            name: "Trip",
            variables: [
              variable("base", "http://127.0.0.1:9"),
              variable("tok", "t-value", { secret: true, hasValue: true }),
            ],
          }),
        ],
        folders: [folder("f1", null, { name: "Things" })],
        requests,
      }),
    );
    const back = importLocally("guest", JSON.stringify(doc, null, 2), false);
    expect(back.failures).toEqual([{ name: "Literal", reason: "Names starting with __pel_ are reserved." }]);
    expect(back.folders.map((f) => f.name)).toEqual(["Things"]);
    expect(back.collections[0]!.variables.map((v) => [v.key, v.value, v.secret])).toEqual([
      ["base", "http://127.0.0.1:9", false],
      ["tok", "", true],
    ]);
    const view = (r: RequestDocument) => ({
      name: r.name,
      folder: r.folderId === null ? null : "Things",
      method: r.method,
      url: r.url,
      params: r.params.map((p) => [p.key, p.value, p.enabled]),
      headers: r.headers.map((h) => [h.key, h.value, h.enabled, h.description ?? ""]),
      body: {
        mode: r.body.mode,
        content: r.body.content,
        rows: (r.body.rows ?? []).map((x) => [x.key, x.value, x.enabled]),
      },
      auth:
        r.auth.type === "bearer"
          ? ["bearer", r.auth.token]
          : r.auth.type === "basic"
            ? ["basic", r.auth.username, r.auth.password]
            : [r.auth.type],
      deprecated: r.deprecated,
    });
    const byName = (list: RequestDocument[]) => [...list].sort((a, b) => a.name.localeCompare(b.name)).map(view);
    expect(byName(back.requests)).toEqual(
      byName(requests.slice(0, 4)).map((v) => ({ ...v, folder: v.folder === null ? null : "Things" })),
    );
  });
});

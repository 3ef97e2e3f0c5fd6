// @vitest-environment node
// The OpenAPI export: operations, parameters, bodies and servers from small
// workspaces, each document passing the validator.
import { describe, expect, test } from "vitest";
import type { KeyValueRow, RequestDocument, Variable } from "../../core";
import { collection, environment, folder, request, variable, workspaceState } from "../../core/testing";
import { openApiErrors } from "./judges";
import { buildOpenApi } from "./openapi";

type Json = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any

const row = (key: string, value: string, more: Partial<KeyValueRow> = {}): KeyValueRow => ({
  key,
  value,
  enabled: true,
  ...more,
});

async function exported(
  requests: RequestDocument[],
  options: { variables?: Variable[]; env?: Variable[] } = {},
): Promise<Json> {
  const s = workspaceState({
    collections: [collection("col", { name: "Shop", variables: options.variables ?? [] })],
    folders: [folder("f1", null, { name: "Users" }), folder("f2", null, { name: "Admin" })],
    requests,
    environments: [environment("env", options.env ?? [])],
  });
  const doc = buildOpenApi({ ...s, environmentId: "env" }, "col") as Json;
  expect(await openApiErrors(doc)).toBeNull();
  return doc;
}

describe("operations", () => {
  test("the document's frame", async () => {
    const doc = await exported([request("r", { url: "/health" })]);
    expect(doc).toEqual({
      openapi: "3.0.3",
      info: { title: "Shop", version: "1.0.0" },
      paths: {
        "/health": {
          get: { summary: "r", tags: [], parameters: [], responses: { default: { description: "Response" } } },
        },
      },
    });
  });

  test.each<[string, RequestDocument[], (doc: Json) => unknown, unknown]>([
    [
      "the same path and method in two folders give one operation, the later",
      [
        request("a", { name: "First", folderId: "f1", url: "{{base}}/users" }),
        request("b", { name: "Second", folderId: "f2", url: "{{base}}/users" }),
      ],
      (d) => [Object.keys(d.paths), d.paths["/users"].get.summary, d.paths["/users"].get.tags],
      [["/users"], "Second", ["Admin"]],
    ],
    ["a variable alone is the root path", [request("a", { url: "{{base}}" })], (d) => Object.keys(d.paths), ["/"]],
    [
      "a variable before a bare word",
      [request("a", { url: "{{ base }}users" })],
      (d) => Object.keys(d.paths),
      ["/users"],
    ],
    [
      "a path without a server",
      [request("a", { url: "items/1?x=1#f" })],
      (d) => [Object.keys(d.paths), d.servers],
      [["/items/1"], undefined],
    ],
    [
      "an absolute URL gives its origin and its path",
      [request("a", { url: "HTTPS://Api.Example.com:8443" }), request("b", { url: "http://h:80/x?y=1" })],
      (d) => [Object.keys(d.paths), d.servers, d.paths["/x"].servers],
      [["/", "/x"], [{ url: "https://api.example.com:8443" }, { url: "http://h" }], [{ url: "http://h" }]],
    ],
    [
      "references inside a path become templates with path parameters",
      [request("a", { method: "DELETE", url: "{{base}}/users/{{id}}/tags/{{ id }}" })],
      (d) => [Object.keys(d.paths), d.paths["/users/{id}/tags/{id}"].delete.parameters],
      [["/users/{id}/tags/{id}"], [{ name: "id", in: "path", required: true, schema: { type: "string" } }]],
    ],
    [
      "the first request's server stays on the path; the document lists each once",
      [
        request("a", { url: "http://one/x" }),
        request("b", { method: "POST", url: "http://two/x" }),
        request("c", { url: "http://one/y" }),
      ],
      (d) => [d.paths["/x"].servers, d.servers],
      [[{ url: "http://one" }], [{ url: "http://one" }, { url: "http://two" }]],
    ],
    [
      "parameters: enabled query rows, then enabled headers that carry no credentials; a later repeat wins",
      [
        request("a", {
          url: "/p",
          params: [
            row("q", "1", { description: "query" }),
            row("off", "x", { enabled: false }),
            row("", "k"),
            row("q", "2"),
          ],
          headers: [
            row("Accept", "json"),
            row("Cookie", "c"),
            row("X-API-Key", "k"),
            row("authorization", "a"),
            row("accept", "xml"),
          ],
        }),
      ],
      (d) => d.paths["/p"].get.parameters,
      [
        { name: "q", in: "query", schema: { type: "string" }, example: "2" },
        { name: "accept", in: "header", schema: { type: "string" }, example: "xml" },
      ],
    ],
    [
      "a deprecated request",
      [request("a", { url: "/d", deprecated: true })],
      (d) => d.paths["/d"].get.deprecated,
      true,
    ],
    [
      "other methods are kept as extensions",
      [request("a", { method: "PURGE", url: "/c" })],
      (d) => Object.keys(d.paths["/c"]),
      ["x-purge"],
    ],
  ])("%s", async (_name, requests, pick, expected) => {
    expect(pick(await exported(requests))).toEqual(expected);
  });
});

describe("request bodies", () => {
  test.each<[string, RequestDocument["body"], unknown]>([
    ["none", { mode: "none", content: "x" }, undefined],
    ["empty JSON", { mode: "json", content: "" }, undefined],
    [
      "JSON",
      { mode: "json", content: '{"a":[1]}' },
      { content: { "application/json": { schema: { type: "object" }, example: { a: [1] } } } },
    ],
    [
      "JSON that does not parse",
      { mode: "json", content: '{"a":{{v}}}' },
      { content: { "application/json": { schema: { type: "object" }, example: '{"a":{{v}}}' } } },
    ],
    [
      "raw",
      { mode: "raw", content: "hi" },
      { content: { "text/plain": { schema: { type: "string" }, example: "hi" } } },
    ],
    [
      "form rows",
      {
        mode: "form",
        content: "",
        rows: [row("a", "1", { description: "d" }), row("b", ""), row("off", "x", { enabled: false }), row("a", "2")],
      },
      {
        content: {
          "multipart/form-data": {
            schema: { type: "object", properties: { b: { type: "string" }, a: { type: "string", example: "2" } } },
          },
        },
      },
    ],
    [
      "urlencoded content without rows",
      { mode: "urlencoded", content: "a=1" },
      { content: { "application/x-www-form-urlencoded": { schema: { type: "object" }, example: "a=1" } } },
    ],
    ["urlencoded with neither", { mode: "urlencoded", content: "", rows: [row("", "x")] }, undefined],
  ])("%s", async (_name, body, expected) => {
    const doc = await exported([request("a", { method: "POST", url: "/b", body })]);
    expect(doc.paths["/b"].post.requestBody).toEqual(expected);
  });
});

describe("server variables", () => {
  test.each<[string, Variable[], Variable[], string]>([
    ["from the active environment", [variable("base", "http://env")], [variable("base", "http://col")], "http://env"],
    [
      "from the collection when the environment's is disabled",
      [variable("base", "http://env", { enabled: false })],
      [variable("base", "http://col")],
      "http://col",
    ],
    [
      "empty for a secret",
      [variable("base", "http://s", { secret: true, hasValue: true })],
      [variable("base", "http://col")],
      "",
    ],
    ["empty for a reserved value", [], [variable("base", "{{__PEL_x}}")], ""],
    ["empty when missing", [], [], ""],
  ])("%s", async (_name, env, variables, value) => {
    const doc = await exported([request("a", { url: "{{base}}/v1" })], { env, variables });
    expect(doc.servers).toEqual([{ url: "{base}", variables: { base: { default: value } } }]);
    expect(doc.paths["/v1"].servers).toEqual(doc.servers);
  });
});

test("secret collection values are referenced in paths, examples and bodies", async () => {
  const doc = await exported(
    [
      request("a", {
        method: "POST",
        url: "http://h/k-123456/x",
        params: [row("t", "k-123456")],
        body: { mode: "raw", content: "token k-123456" },
      }),
    ],
    { variables: [variable("key", "k-123456", { secret: true, hasValue: true })] },
  );
  expect(JSON.stringify(doc)).not.toContain("k-123456");
  expect(Object.keys(doc.paths)).toEqual(["/{key}/x"]);
  expect(doc.paths["/{key}/x"].post.requestBody.content["text/plain"].example).toBe("token {{key}}");
});

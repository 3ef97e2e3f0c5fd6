// Requests shared by the snippet tests: run for real against a local server,
// and again with their variables made secret.
import type { KeyValueRow, RequestAuth, RequestBody, Variable } from "../../core";
import type { SnippetInput } from "./request";

export interface SnippetCase {
  name: string;
  method: string;
  /** written against the variable "host", the server's origin */
  url: string;
  params?: KeyValueRow[];
  headers?: KeyValueRow[];
  body?: RequestBody;
  auth?: RequestAuth;
  /** plain variables besides "host" */
  variables?: Record<string, string>;
  /** texts every snippet shows once these variables are secret */
  secretShows?: string[];
  /** headers every snippet carries, in its own syntax, once these variables are secret */
  secretHeaders?: [string, string][];
}

const on = (key: string, value: string): KeyValueRow => ({ key, value, enabled: true });
const off = (key: string, value: string): KeyValueRow => ({ key, value, enabled: false });
const kept = { hasValue: true, secretEdit: "keep" as const, secretOriginal: null };

export const SNIPPET_CASES: SnippetCase[] = [
  {
    name: "GET with a query that needs encoding and a fragment",
    method: "GET",
    url: "{{host}}/search/{{section}}#top",
    params: [on("q", "a b&c/é'~*()!"), on("lang", "{{lang}}"), off("skip", "1"), on("empty", "")],
    variables: { section: "all items", lang: "ü" },
    secretShows: ["<SECRET:section>", "lang=<SECRET:lang>"],
  },
  {
    name: "DELETE with headers, one given twice and one replacing a default",
    method: "DELETE",
    url: "{{host}}/items/7?force=1",
    headers: [
      on("X-Trace", "{{trace}}"),
      on("X-Tag", "a"),
      on("X-Empty", ""),
      on("x-tag", "b"),
      on("Accept", "application/xml"),
      off("X-Off", "1"),
      on("Cookie", "sid=1"),
    ],
    variables: { trace: "t-1" },
    secretHeaders: [["X-Trace", "<SECRET:trace>"]],
  },
  {
    name: "POST of a JSON object without a content type",
    method: "POST",
    url: "{{host}}/users",
    body: {
      mode: "json",
      content: '{\n  "name": "{{name}}",\n  "tags": ["a", "b"],\n  "age": 41.5,\n  "admin": false,\n  "boss": null\n}',
    },
    variables: { name: "Ann O'Neil" },
    secretShows: ["<SECRET:name>"],
  },
  {
    name: "PUT of a JSON list with its own content type",
    method: "PUT",
    url: "{{host}}/list",
    headers: [on("content-type", "application/json; charset=utf-8")],
    body: { mode: "json", content: '[1, 2, {"x": "ü"}]' },
  },
  {
    name: "POST of JSON that does not parse",
    method: "POST",
    url: "{{host}}/broken",
    body: { mode: "json", content: "{oops: 1" },
  },
  {
    name: "PATCH of a raw text with a content type",
    method: "PATCH",
    url: "{{host}}/notes/1",
    headers: [on("Content-Type", "text/plain; charset=utf-8")],
    body: { mode: "raw", content: "héllo ✓\nit's {{word}}\n" },
    variables: { word: "fine" },
    secretShows: ["<SECRET:word>"],
  },
  {
    name: "POST of a raw text that starts with @ and has no content type",
    method: "POST",
    url: "{{host}}/raw",
    body: { mode: "raw", content: "@not-a-file" },
  },
  {
    name: "POST of a form body",
    method: "POST",
    url: "{{host}}/form",
    body: {
      mode: "form",
      content: "",
      rows: [
        { ...on("who", "{{who}}"), type: "text" },
        { ...on("a@b=c", "1&2 + 3"), type: "text" },
        { ...on("", "lone"), type: "text" },
        { ...off("skip", "x"), type: "text" },
      ],
    },
    variables: { who: "Jo Ann" },
    secretShows: ["who=<SECRET:who>"],
  },
  {
    name: "POST of an urlencoded text",
    method: "POST",
    url: "{{host}}/urlencoded",
    body: { mode: "urlencoded", content: "a=1&b=x+y&c=%7Bz%7D&d=%C3%A9" },
  },
  {
    name: "bearer token from a variable",
    method: "GET",
    url: "{{host}}/me",
    auth: { type: "bearer", token: "{{tok}}", ...kept },
    variables: { tok: "tok-abc" },
    secretHeaders: [["Authorization", "Bearer <SECRET:tok>"]],
  },
  {
    name: "basic user name and password from variables",
    method: "GET",
    url: "{{host}}/basic",
    auth: { type: "basic", username: "{{user}}", password: "{{pw}}", ...kept },
    variables: { user: "ann", pw: "open sesame" },
    secretShows: ["<SECRET:user>", "<SECRET:pw>"],
  },
  {
    name: "basic user name with an empty password",
    method: "GET",
    url: "{{host}}/basic-empty",
    auth: { type: "basic", username: "ann", password: "", ...kept },
  },
  {
    name: "API key in a header from a variable",
    method: "POST",
    url: "{{host}}/keyed",
    auth: { type: "apikey", key: "X-Service-Key", value: "{{key}}", in: "header", ...kept },
    body: { mode: "json", content: '{"ok": true}' },
    variables: { key: "k-1" },
    secretHeaders: [["X-Service-Key", "<SECRET:key>"]],
  },
  {
    name: "API key in the query from a variable",
    method: "GET",
    url: "{{host}}/query-key?x=1",
    params: [on("y", "2")],
    auth: { type: "apikey", key: "api_key", value: "{{key}}", in: "query", ...kept },
    variables: { key: "k 2" },
    secretShows: ["x=1&y=2&api_key=<SECRET:key>"],
  },
  { name: "HEAD", method: "HEAD", url: "{{host}}/head" },
  { name: "OPTIONS", method: "OPTIONS", url: "{{host}}/options" },
];

const plainVar = (key: string, value: string): Variable => ({
  key,
  value,
  enabled: true,
  secret: false,
  hasValue: false,
});

/** The case's snippet input, with "host" pointing at `origin`. */
export function caseInput(c: SnippetCase, origin: string, variables: Variable[] = caseVariables(c)): SnippetInput {
  return {
    method: c.method,
    url: c.url,
    params: c.params ?? [],
    headers: c.headers ?? [],
    body: c.body ?? { mode: "none", content: "" },
    auth: c.auth ?? { type: "none" },
    variables: [plainVar("host", origin), ...variables],
  };
}

export function caseVariables(c: SnippetCase): Variable[] {
  return Object.entries(c.variables ?? {}).map(([k, v]) => plainVar(k, v));
}

import { describe, expect, test } from "vitest";
import {
  bodyRows,
  filledRowCount,
  trimSpace,
  encodeFormComponent,
  encodeFormRows,
  parseFormContent,
  readAuth,
  readBody,
  readCollection,
  readMeta,
  readOwnRequest,
  readRequest,
  readRow,
  readVariable,
  withRows,
  type KeyValueRow,
} from "./documents";

const row = (key: string, value: string, enabled = true): KeyValueRow => ({ key, value, enabled });

describe("form encoding", () => {
  test.each([
    ["a b&c{x}", "a+b%26c{x}"],
    ["!'()*", "%21%27%28%29%2A"],
    ["1+1", "1%2B1"],
    ["-_.~", "-_.~"],
    ["é", "%C3%A9"],
    ["{{token}}", "{{token}}"],
    ["😀", "%F0%9F%98%80"],
    ["a\ud800b", "a%EF%BF%BDb"],
    ["%20 %7B", "%2520+%257B"],
    ["/?#[]@$,;:=&", "%2F%3F%23%5B%5D%40%24%2C%3B%3A%3D%26"],
  ])("encodeFormComponent(%j) = %j", (input, out) => {
    expect(encodeFormComponent(input)).toBe(out);
  });

  test.each<[string, KeyValueRow[], string]>([
    [
      "enabled rows only, references kept",
      [row("q", "a b"), row("x", "1", false), row("t", "{{token}}")],
      "q=a+b&t={{token}}",
    ],
    ["empty key kept", [row("", "v")], "=v"],
    ["no enabled rows", [row("a", "1", false)], ""],
  ])("encodeFormRows: %s", (_name, rows, out) => {
    expect(encodeFormRows(rows)).toBe(out);
  });

  test.each<[string, KeyValueRow[]]>([
    ["a=1&b", [row("a", "1"), row("b", "")]],
    ["k=%E0%A4%A", [row("k", "%E0%A4%A")]],
    ["   ", []],
    ["a=1&&b=2", [row("a", "1"), row("", ""), row("b", "2")]],
    ["q=a+b%26c&x=1=2", [row("q", "a b&c"), row("x", "1=2")]],
  ])("parseFormContent(%j)", (content, rows) => {
    expect(parseFormContent(content)).toEqual(rows);
  });

  test("a urlencoded body without rows reads its rows from the content and encodes them again", () => {
    const body = readBody({ mode: "urlencoded", content: "a=1&b" });
    expect(body.rows).toBeUndefined();
    expect(encodeFormRows(bodyRows(body))).toBe("a=1&b=");
  });

  test("withRows keeps content equal to the encoding and shapes rows per mode", () => {
    const rows = [{ ...row("a", "x y"), type: "text" as const }, row("b", "2", false)];
    expect(withRows({ mode: "urlencoded", content: "" }, rows)).toEqual({
      mode: "urlencoded",
      content: "a=x+y",
      rows: [row("a", "x y"), row("b", "2", false)],
    });
    expect(withRows({ mode: "form", content: "" }, [row("a", "1")]).rows).toEqual([{ ...row("a", "1"), type: "text" }]);
  });
});

describe("readers of malformed documents", () => {
  test.each<[string, unknown, Partial<KeyValueRow>]>([
    ["missing enabled", { key: "a" }, { key: "a", value: "", enabled: true }],
    ['"false" text', { key: "a", enabled: "false" }, { enabled: true }],
    ["explicit false", { key: "a", enabled: false }, { enabled: false }],
    ["not an object", 42, { key: "", value: "", enabled: true }],
    ["numbers as text fields", { key: 1, value: 2 }, { key: "", value: "" }],
  ])("row: %s", (_name, raw, expected) => {
    expect(readRow(raw)).toMatchObject(expected);
  });

  test("a description longer than 1000 characters is cut; a non-string one dropped", () => {
    expect(readRow({ description: "x".repeat(1200) }).description).toHaveLength(1000);
    expect(readRow({ description: 5 })).not.toHaveProperty("description");
    // Half a surrogate pair is never kept at the cut.
    expect(readRow({ description: `${"x".repeat(999)}\u{1F600}` }).description).toBe("x".repeat(999));
  });

  test.each<[string, unknown, unknown]>([
    ["digest reads as none", { type: "digest", token: "x" }, { type: "none" }],
    ["apikey with Query reads as header", { type: "apikey", key: "k", value: "v", in: "Query" }, { in: "header" }],
    [
      "bearer without edit state",
      { type: "bearer", token: "abc" },
      { type: "bearer", token: "abc", hasValue: true, secretEdit: "keep", secretOriginal: "abc" },
    ],
    [
      "basic with a null password",
      { type: "basic", username: "u", password: null },
      { username: "u", password: null, hasValue: false, secretOriginal: null },
    ],
    [
      "bearer with a bad secretEdit",
      { type: "bearer", token: "", secretEdit: "wipe" },
      { secretEdit: "keep", hasValue: false },
    ],
    [
      "apikey with a mistyped secretOriginal",
      { type: "apikey", key: "k", value: "v", secretOriginal: 5 },
      { value: "v", secretOriginal: "v" },
    ],
    [
      "bearer with a stored null secretOriginal",
      { type: "bearer", token: "t", secretOriginal: null },
      { secretOriginal: null },
    ],
  ])("auth: %s", (_name, raw, expected) => {
    expect(readAuth(raw)).toMatchObject(expected as object);
  });

  test("a request of wrong types reads as its defaults and keeps unknown members", () => {
    const r = readRequest({
      id: "r1",
      method: 7,
      params: "x",
      body: { mode: "xml", content: 1 },
      deprecated: "yes",
      extra: { a: 1 },
    });
    expect(r).toMatchObject({
      id: "r1",
      method: "GET",
      params: [],
      body: { mode: "none", content: "" },
      auth: { type: "none" },
      folderId: null,
      formatVersion: 1,
      deprecated: false,
    });
    expect((r as unknown as { extra: unknown }).extra).toEqual({ a: 1 });
  });

  const stored = {
    auth: { type: "none" },
    body: { content: "", mode: "none" },
    collectionId: "c1",
    deprecated: false,
    folderId: null,
    formatVersion: 1,
    headers: [],
    id: "r1",
    method: "GET",
    name: "List",
    params: [],
    seeded: true,
    sortKey: "a",
    url: "{{baseUrl}}/posts",
  };
  test.each<[string, unknown]>([
    ["as saved", stored],
    [
      "with rows and a secret",
      {
        ...stored,
        params: [{ key: "q", value: "1", enabled: false, extra: 1 }],
        headers: [{ key: "A" }],
        auth: { type: "bearer", token: "t" },
      },
    ],
    ["with a json body that carries rows", { ...stored, body: { mode: "json", content: "{}", rows: [{ key: "a" }] } }],
    ["with a form body", { ...stored, body: { mode: "form", content: "", rows: [{ key: "a", type: "text" }] } }],
    ["with an unknown body mode", { ...stored, body: { mode: "xml", content: "<a/>" } }],
    [
      "with extra members inside",
      { ...stored, body: { mode: "raw", content: "x", note: 1 }, auth: { type: "none", token: "t" } },
    ],
    [
      "with wrong types",
      {
        id: 5,
        method: 7,
        params: "x",
        headers: null,
        seeded: "yes",
        deprecated: "yes",
        formatVersion: NaN,
        extra: { a: 1 },
      },
    ],
    ["empty", {}],
    ["not an object", [1]],
  ])("a loaded request read in place reads as a copy would: %s", (_name, raw) => {
    const copy = readRequest(raw);
    const own = readOwnRequest(structuredClone(raw));
    expect(own).toEqual(copy);
    expect(Object.keys(own).sort()).toEqual(Object.keys(copy).sort());
  });

  test("a loaded request is read in place, its empty lists and plain parts kept", () => {
    const doc = structuredClone(stored);
    const read = readOwnRequest(doc);
    expect(read).toBe(doc);
    expect(read.params).toBe(doc.params);
    expect(read.body).toBe(doc.body);
  });

  test("body rows are read only for form modes, and type only in form mode", () => {
    expect(readBody({ mode: "json", content: "{}", rows: [{ key: "a" }] })).toEqual({ mode: "json", content: "{}" });
    expect(readBody({ mode: "urlencoded", rows: [{ key: "a", type: "text" }] }).rows).toEqual([row("a", "")]);
    expect(
      readBody({
        mode: "form",
        rows: [
          { key: "a", type: "text" },
          { key: "b", type: "file" },
        ],
      }).rows,
    ).toEqual([{ ...row("a", ""), type: "text" }, row("b", "")]);
  });

  test.each<[string, unknown, object]>([
    ["plain", { key: "a", value: "1" }, { key: "a", value: "1", secret: false, hasValue: false }],
    [
      "secret without edit state",
      { key: "t", value: "v", secret: true },
      { value: "v", secretEdit: "keep", secretOriginal: "v" },
    ],
    ["secret without value", { key: "t", secret: true }, { value: null, secretOriginal: null }],
    [
      "secret with a mistyped secretOriginal",
      { key: "t", value: "v", secret: true, secretOriginal: {} },
      { secretOriginal: "v" },
    ],
  ])("variable: %s", (_name, raw, expected) => {
    expect(readVariable(raw)).toMatchObject(expected);
  });

  test("a plain variable carries no edit state", () => {
    const v = readVariable({ key: "a", value: "1" });
    expect(v).not.toHaveProperty("secretEdit");
    expect(v).not.toHaveProperty("secretOriginal");
  });

  test("a collection without sortKey keeps it absent", () => {
    expect(readCollection({ id: "c", name: "C" })).not.toHaveProperty("sortKey");
  });

  test.each([
    [null, { samplesSeeded: false, activeTabId: null, environmentId: "" }],
    [
      { samplesSeeded: "true", activeTabId: 3 },
      { samplesSeeded: false, activeTabId: null, environmentId: "" },
    ],
    [
      { samplesSeeded: true, activeTabId: "tab_2", environmentId: "e" },
      { samplesSeeded: true, activeTabId: "tab_2", environmentId: "e" },
    ],
  ])("meta %j", (raw, expected) => {
    expect(readMeta(raw)).toEqual(expected);
  });
});

describe("trimming", () => {
  test.each<[string, string]>([
    ["\u00a0key\u00a0", "key"],
    ["\u0085key\u2028", "key"],
    ["\u2003\u3000\u202fPOST\t\n", "POST"],
    ["\ufeffname ", "name"],
    ["in\u00a0side", "in\u00a0side"],
    ["\u200bzero-width is no white space", "\u200bzero-width is no white space"],
  ])("trimSpace(%j) is %j", (text, expected) => {
    expect(trimSpace(text)).toBe(expected);
  });

  test("a row whose key is white space only counts nothing", () => {
    expect(
      filledRowCount([
        { key: "\u0085", value: "", enabled: true },
        { key: "\u00a0k", value: "", enabled: true },
      ]),
    ).toBe(1);
  });
});

import { describe, expect, test } from "vitest";
import type { Draft, KeyValueRow, RequestAuth, Variable } from "./documents";
import { basicCredentials, buildUrl, createFiller, prepareRequest, previewSegments, referenceAt } from "./prepare";
import { newDraft } from "./state";
import { collection, environment, variable } from "./testing";

const row = (key: string, value: string, enabled = true): KeyValueRow => ({ key, value, enabled });
const draft = (fields: Partial<Draft>): Draft => ({ ...newDraft("col", 0), url: "http://h/", ...fields });
const env = (...vars: Variable[]) => environment("e", vars);
const col = (...vars: Variable[]) => collection("col", { variables: vars });
const secret = (key: string, value: string | null) => variable(key, value, { secret: true, secretEdit: "keep" });
const bearer = (token: string | null): RequestAuth => ({
  type: "bearer",
  token,
  hasValue: false,
  secretEdit: "set",
  secretOriginal: null,
});

describe("filling variables", () => {
  test.each<[string, string, Variable[], Variable[], string]>([
    [
      "spaces inside braces",
      "{{ baseUrl }}/users",
      [variable("baseUrl", "localhost:3000")],
      [],
      "localhost:3000/users",
    ],
    ["nested reference", "{{a}}", [variable("a", "{{b}}"), variable("b", "x")], [], "x"],
    ["environment before collection", "{{k}}", [variable("k", "env")], [variable("k", "col")], "env"],
    [
      "disabled environment variable lets the collection's through",
      "{{k}}",
      [variable("k", "env", { enabled: false })],
      [variable("k", "col")],
      "col",
    ],
    [
      "first enabled of a key wins",
      "{{k}}",
      [variable("k", "1", { enabled: false }), variable("k", "2"), variable("k", "3")],
      [],
      "2",
    ],
    ["keys are case-sensitive", "{{K}}", [variable("k", "low"), variable("K", "up")], [], "up"],
    ["empty plain variable is no error", "a{{e}}b", [variable("e", "")], [], "ab"],
    [
      "replacement text is not scanned again at the same level",
      "{{a}}b}}",
      [variable("a", "{{"), variable("b", "no")],
      [],
      "{{b}}",
    ],
    [
      "chain of fifteen levels resolves",
      "{{v0}}",
      Array.from({ length: 16 }, (_, i) => variable(`v${i}`, i < 15 ? `{{v${i + 1}}}` : "end")),
      [],
      "end",
    ],
  ])("%s", (_name, text, envVars, colVars, out) => {
    expect(createFiller(env(...envVars), col(...colVars)).fill(text)).toBe(out);
  });

  test.each<[string, string, Variable[], string]>([
    ["unknown name", "{{nope}}", [], "Unknown variable '{{nope}}'."],
    ["only white space between braces", "{{ }}", [], "Unknown variable '{{ }}'."],
    ["self reference", "{{a}}", [variable("a", "{{a}}")], "A variable refers to itself."],
    [
      "sixteen levels",
      "{{v0}}",
      Array.from({ length: 17 }, (_, i) => variable(`v${i}`, i < 16 ? `{{v${i + 1}}}` : "end")),
      "A variable refers to itself.",
    ],
    ["secret without a value", "{{t}}", [secret("t", null)], "The secret variable '{{t}}' has no value."],
    ["disabled variable only", "{{d}}", [variable("d", "x", { enabled: false })], "Unknown variable '{{d}}'."],
  ])("fails: %s", (_name, text, vars, message) => {
    expect(() => createFiller(env(...vars), null).fill(text)).toThrow(message);
  });
});

describe("prepareRequest", () => {
  test("a disabled header naming an unknown variable is ignored; an enabled one fails", () => {
    expect(prepareRequest(draft({ headers: [row("X", "{{nope}}", false)] }), null, null).headers).toEqual([]);
    expect(() => prepareRequest(draft({ headers: [row("X", "{{nope}}")] }), null, null)).toThrow(
      "Unknown variable '{{nope}}'.",
    );
  });

  test.each<[string, Partial<Draft>, Variable[], boolean]>([
    ["a secret used only in a query parameter", { params: [row("k", "{{s}}")] }, [secret("s", "v")], true],
    ["a bearer auth with an empty token", { auth: bearer("") }, [], true],
    ["plain variables and no auth", { url: "{{p}}/x" }, [variable("p", "h")], false],
    ["a secret in a disabled row is never filled", { headers: [row("X", "{{s}}", false)] }, [secret("s", "v")], false],
  ])("hasSecrets: %s", (_name, fields, vars, expected) => {
    expect(prepareRequest(draft(fields), env(...vars), null).hasSecrets).toBe(expected);
  });

  test.each<[string, Partial<Draft>, { name: string; value: string }[], string?]>([
    ["bearer adds its header", { auth: bearer("tok") }, [{ name: "Authorization", value: "Bearer tok" }]],
    ["bearer with an empty token adds nothing", { auth: bearer(null) }, []],
    [
      "an enabled lower-case authorization header wins over bearer",
      { auth: bearer("tok"), headers: [row("authorization", "mine")] },
      [{ name: "authorization", value: "mine" }],
    ],
    [
      "an authorization header written with a no-break space still wins over bearer",
      { auth: bearer("tok"), headers: [row("\u00a0Authorization\u00a0", "mine")] },
      [{ name: "\u00a0Authorization\u00a0", value: "mine" }],
    ],
    ["a header key of Unicode white space only is not sent", { headers: [row("\u0085\u2003\u3000", "x")] }, []],
    [
      "a disabled authorization header does not",
      { auth: bearer("tok"), headers: [row("authorization", "mine", false)] },
      [{ name: "Authorization", value: "Bearer tok" }],
    ],
    [
      "basic over UTF-8",
      {
        auth: {
          type: "basic",
          username: "zoë",
          password: "pä55",
          hasValue: false,
          secretEdit: "set",
          secretOriginal: null,
        },
      },
      // The UTF-8 bytes of "zoë:pä55" in base64.
      [{ name: "Authorization", value: "Basic em/Dqzpww6Q1NQ==" }],
    ],
    [
      "basic with a user name and an empty password sends the user name and a colon",
      {
        auth: {
          type: "basic",
          username: "sk_test",
          password: "",
          hasValue: false,
          secretEdit: "set",
          secretOriginal: null,
        },
      },
      [{ name: "Authorization", value: `Basic ${btoa("sk_test:")}` }],
    ],
    [
      "basic with an empty user name and an empty password adds nothing",
      {
        auth: { type: "basic", username: "", password: null, hasValue: false, secretEdit: "set", secretOriginal: null },
      },
      [],
    ],
    [
      "basic with only a password sends an empty user name",
      {
        auth: { type: "basic", username: "", password: "pw", hasValue: false, secretEdit: "set", secretOriginal: null },
      },
      [{ name: "Authorization", value: `Basic ${btoa(":pw")}` }],
    ],
    [
      "apikey in header unless present",
      {
        auth: {
          type: "apikey",
          key: "X-Key",
          value: "v",
          in: "header",
          hasValue: false,
          secretEdit: "set",
          secretOriginal: null,
        },
        headers: [row("x-key", "own")],
      },
      [{ name: "x-key", value: "own" }],
    ],
    [
      "apikey in query",
      {
        url: "http://h/p?x=1",
        auth: {
          type: "apikey",
          key: "k",
          value: "v",
          in: "query",
          hasValue: false,
          secretEdit: "set",
          secretOriginal: null,
        },
      },
      [],
      "http://h/p?x=1&k=v",
    ],
    ["blank header names are dropped", { headers: [row("  ", "x"), row(" A", "1")] }, [{ name: " A", value: "1" }]],
  ])("auth and headers: %s", (_name, fields, headers, url) => {
    const out = prepareRequest(draft(fields), null, null);
    expect(out.headers).toEqual(headers);
    if (url) expect(out.url).toBe(url);
  });

  test("auth fields are filled even when the auth is not applied", () => {
    const d = draft({ auth: bearer("{{nope}}"), headers: [row("Authorization", "x")] });
    expect(() => prepareRequest(d, null, null)).toThrow("Unknown variable '{{nope}}'.");
  });

  test.each<[string, Draft["body"], string | null]>([
    ["none with content sends no body", { mode: "none", content: "ignored" }, null],
    [
      "urlencoded encodes filled rows",
      { mode: "urlencoded", content: "", rows: [row("q", "a b&c"), row("t", "{{v}}"), row("off", "1", false)] },
      "q=a+b%26c&t=x+y",
    ],
    ["form sends the same text as urlencoded", { mode: "form", content: "a=1&b=2" }, "a=1&b=2"],
    ["json content is filled as it is", { mode: "json", content: '{"v":"{{v}}"}' }, '{"v":"x y"}'],
  ])("body: %s", (_name, body, out) => {
    const prepared = prepareRequest(draft({ body }), env(variable("v", "x y")), null);
    expect(prepared.body).toBe(out);
    expect(prepared.headers).toEqual([]);
  });

  test("the method is sent as written, unfilled", () => {
    expect(prepareRequest(draft({ method: "{{m}}" }), env(variable("m", "POST")), null).method).toBe("{{m}}");
  });

  test("environment variables fill the URL before it is built", () => {
    const d = draft({ url: "{{ baseUrl }}/users" });
    expect(prepareRequest(d, env(variable("baseUrl", "localhost:3000")), null).url).toBe("http://localhost:3000/users");
  });
});

describe("buildUrl", () => {
  test.each<[string, [string, string][], string]>([
    ["http://h/", [["q", "a b&c"]], "http://h/?q=a%20b%26c"],
    ["http://h/p#frag", [["a", "1"]], "http://h/p?a=1"],
    ["HTTP://H.Example", [], "http://h.example/"],
    ["localhost:3000/x", [], "http://localhost:3000/x"],
    ["https:\\\\api.test\\v1", [], "https://api.test/v1"],
    ["HTTP:h/x", [], "http://h/x"],
    ["ftp://h/x", [], "ftp://h/x"],
    ["  http://h/a b ", [], "http://h/a%20b"],
    ["http://h/?x=1", [["é", "*'()!"]], "http://h/?x=1&%C3%A9=*%27()!"],
  ])("%s with %j", (url, params, out) => {
    expect(
      buildUrl(
        url,
        params.map(([key, value]) => ({ key, value })),
      ),
    ).toBe(out);
  });

  test.each([
    ["   ", "Enter a URL."],
    ["mailto:x", "Enter a full URL, like http://localhost:3000 or https://api.example.com."],
    ["http://[::1", "Enter a full URL, like http://localhost:3000 or https://api.example.com."],
  ])("fails for %j", (url, message) => {
    expect(() => buildUrl(url, [])).toThrow(message);
  });
});

test("basicCredentials is standard base64 with padding", () => {
  expect(basicCredentials("a", "b")).toBe("YTpi");
  expect(basicCredentials("user", "")).toBe("dXNlcjo=");
});

describe("variable preview", () => {
  test("segments and resolution follow the preview rule", () => {
    const e = env(variable("host", "h"), variable("off", "x", { enabled: false }), secret("tok", "s"));
    const c = col(variable("off", "from-col"));
    const segs = previewSegments("{{host}}/{{ off }}?t={{tok}}&m={{missing}}", e, c);
    expect(segs.map((s) => (s.kind === "reference" ? [s.name, s.resolution] : s.text))).toEqual([
      ["host", { kind: "value", value: "h" }],
      "/",
      ["off", { kind: "value", value: "from-col" }],
      "?t=",
      ["tok", { kind: "secret" }],
      "&m=",
      ["missing", { kind: "missing" }],
    ]);
    expect(previewSegments("", e, c)).toEqual([{ kind: "text", text: "", start: 0, end: 0 }]);
  });

  test("the reference under the pointer includes both ends", () => {
    const segs = previewSegments("a{{x}}b", null, null);
    expect(referenceAt(segs, 0)).toBeUndefined();
    expect(referenceAt(segs, 1)?.text).toBe("{{x}}");
    expect(referenceAt(segs, 6)?.text).toBe("{{x}}");
    expect(referenceAt(segs, 7)).toBeUndefined();
  });
});

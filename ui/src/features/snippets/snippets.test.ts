import { describe, expect, it } from "vitest";
import type { KeyValueRow, RequestAuth, RequestBody, Variable } from "../../core";
import { buildSnippet, buildSnippets, SNIPPET_TARGETS, type SnippetTarget } from "./targets";
import { pythonLiteral, shellQuote } from "./quote";
import type { SnippetInput } from "./request";

const row = (key: string, value: string, enabled = true): KeyValueRow => ({ key, value, enabled });
const plain = (key: string, value: string | null, enabled = true): Variable => ({
  key,
  value,
  enabled,
  secret: false,
  hasValue: false,
});
const secret = (key: string, value: string | null): Variable => ({
  key,
  value,
  enabled: true,
  secret: true,
  hasValue: true,
  secretEdit: "keep",
  secretOriginal: value,
});
const state = { hasValue: true, secretEdit: "keep" as const, secretOriginal: null };
const bearer = (token: string | null): RequestAuth => ({ type: "bearer", token, ...state });
const basic = (username: string, password: string | null): RequestAuth => ({
  type: "basic",
  username,
  password,
  ...state,
});
const apikey = (key: string, value: string | null, where: "header" | "query"): RequestAuth => ({
  type: "apikey",
  key,
  value,
  in: where,
  ...state,
});
const body = (mode: RequestBody["mode"], content: string): RequestBody => ({ mode, content });

function input(p: Partial<SnippetInput>): SnippetInput {
  return {
    method: "GET",
    url: "http://localhost:3000/users",
    params: [],
    headers: [],
    body: { mode: "none", content: "" },
    auth: { type: "none" },
    variables: [],
    ...p,
  };
}

describe("snippet layouts", () => {
  const full = input({
    method: "post",
    url: "{{base}}/users",
    params: [row("q", "a b"), row("off", "x", false)],
    headers: [row("X-Trace", "t1"), row("Cookie", "session=abc")],
    body: body("json", '{"name": "it\'s", "n": [1, 2.5, true, null]}'),
    auth: bearer("{{tok}}"),
    variables: [plain("base", "http://localhost:3000"), secret("tok", "s3cr3t")],
  });

  it.each<[SnippetTarget, string]>([
    [
      "curl",
      [
        "curl -X POST 'http://localhost:3000/users?q=a%20b' \\",
        "  -H 'X-Trace: t1' \\",
        "  -H 'Authorization: Bearer <SECRET:tok>' \\",
        "  -H 'Content-Type: application/json' \\",
        `  --data '{"name": "it'\\''s", "n": [1, 2.5, true, null]}'`,
      ].join("\n"),
    ],
    [
      "fetch",
      [
        'await fetch("http://localhost:3000/users?q=a%20b", {',
        '  method: "POST",',
        '  headers: { "X-Trace": "t1", "Authorization": "Bearer <SECRET:tok>", "Content-Type": "application/json" },',
        '  body: JSON.stringify({"name":"it\'s","n":[1,2.5,true,null]})',
        "});",
      ].join("\n"),
    ],
    [
      "axios",
      [
        "await axios({",
        '  method: "post",',
        '  url: "http://localhost:3000/users?q=a%20b",',
        '  headers: { "X-Trace": "t1", "Authorization": "Bearer <SECRET:tok>", "Content-Type": "application/json" },',
        '  data: {"name":"it\'s","n":[1,2.5,true,null]}',
        "});",
      ].join("\n"),
    ],
    [
      "python",
      [
        "import requests",
        "",
        "requests.request(",
        '    "POST",',
        '    "http://localhost:3000/users?q=a%20b",',
        '    headers={"X-Trace": "t1", "Authorization": "Bearer <SECRET:tok>", "Content-Type": "application/json"},',
        '    json={"name": "it\'s", "n": [1, 2.5, True, None]}',
        ")",
      ].join("\n"),
    ],
  ])("%s is written line by line", (target, text) => {
    expect(buildSnippet(target, full)).toBe(text);
  });

  it("a GET without headers or body is one line per target's minimum", () => {
    const s = buildSnippets(input({}));
    expect(s.curl).toBe("curl -X GET 'http://localhost:3000/users'");
    expect(s.fetch).toBe('await fetch("http://localhost:3000/users", {\n  method: "GET"\n});');
    expect(s.axios).toBe('await axios({\n  method: "get",\n  url: "http://localhost:3000/users"\n});');
    expect(s.python).toBe('import requests\n\nrequests.request(\n    "GET",\n    "http://localhost:3000/users"\n)');
  });

  it("targets come in tab order with their labels", () => {
    expect(SNIPPET_TARGETS.map((t) => t.label)).toEqual(["cURL", "fetch", "axios", "Python"]);
  });
});

// Each row: the input, then texts every target must hold and texts none may hold.
const cases: [
  string,
  SnippetInput,
  { all?: string[]; none?: string[]; curl?: string[]; fetch?: string[]; axios?: string[]; python?: string[] },
][] = [
  [
    "a filled base URL with a disabled parameter has no query",
    input({
      url: "{{base}}/users",
      params: [row("page", "2", false)],
      variables: [plain("base", "http://localhost:3000")],
    }),
    { all: ["http://localhost:3000/users"], curl: ["'http://localhost:3000/users'"], none: ["?", "page"] },
  ],
  [
    "a secret variable in a header is a placeholder, an unknown reference stays",
    input({ headers: [row("X-Key", "{{key}}"), row("X-Who", "{{nobody}}")], variables: [secret("key", "hunter2")] }),
    {
      curl: ["-H 'X-Key: <SECRET:key>'", "-H 'X-Who: {{nobody}}'"],
      all: ["<SECRET:key>", "{{nobody}}"],
      none: ["hunter2"],
    },
  ],
  [
    "a variable without a value is a placeholder too",
    input({ headers: [row("X-Empty", "{{blank}}")], variables: [plain("blank", null)] }),
    { all: ["<SECRET:blank>"] },
  ],
  [
    "the first enabled variable answers, environment before collection",
    input({
      headers: [row("X-A", "{{a}}")],
      variables: [plain("a", "off", false), plain("a", "env"), plain("a", "col")],
    }),
    { all: ["env"], none: ["off", "col"] },
  ],
  [
    "values are filled through nested references; a reference to itself is kept",
    input({
      url: "{{base}}/x",
      headers: [row("X-Loop", "{{loop}}")],
      variables: [plain("base", "{{host}}/v1"), plain("host", "http://h"), plain("loop", "{{loop}}")],
    }),
    { all: ["http://h/v1/x", "{{loop}}"] },
  ],
  [
    "a literal bearer token is the token placeholder",
    input({ auth: bearer("abc.def") }),
    { all: ["Bearer <SECRET:token>"], none: ["abc.def"] },
  ],
  [
    "a bearer token given as a plain variable shows its value",
    input({ auth: bearer("{{tok}}"), variables: [plain("tok", "visible")] }),
    { all: ["Bearer visible"] },
  ],
  [
    "an empty bearer token adds nothing, as the send adds nothing",
    input({ auth: bearer("") }),
    { none: ["Authorization"] },
  ],
  [
    "the request's own Authorization header keeps the auth out, and is itself never copied",
    input({ headers: [row("authorization", "Bearer mine")], auth: bearer("{{tok}}"), variables: [plain("tok", "v")] }),
    { none: ["Authorization", "authorization", "mine", "Bearer"] },
  ],
  [
    "an unnamed API key in the header is X-Api-Key",
    input({ auth: apikey("", "k-123", "header") }),
    {
      curl: ["-H 'X-Api-Key: <SECRET:value>'"],
      fetch: ['"X-Api-Key": "<SECRET:value>"'],
      axios: ['"X-Api-Key": "<SECRET:value>"'],
      python: ['"X-Api-Key": "<SECRET:value>"'],
      none: ["k-123"],
    },
  ],
  [
    "an API key in the query follows the request's parameters, its placeholder unencoded",
    input({ url: "http://h/p?x=1", params: [row("q", "1")], auth: apikey("api_key", "k-123", "query") }),
    { all: ["http://h/p?x=1&q=1&api_key=<SECRET:value>"], none: ["k-123", "%3CSECRET"] },
  ],
  [
    "a URL that begins with a reference left as written gets no scheme in front",
    input({ url: "{{base}}/users", params: [row("q", "1")] }),
    { all: ["{{base}}/users?q=1"], none: ["http://"] },
  ],
  [
    "a URL that begins with a secret gets no scheme in front",
    input({ url: "{{base}}/users", variables: [secret("base", "https://internal")] }),
    { all: ["<SECRET:base>/users"], none: ["http://", "internal"] },
  ],
  [
    "a parameter lands before the fragment",
    input({ url: "http://h/p#frag", params: [row("q", "1")] }),
    { all: ["http://h/p?q=1#frag"] },
  ],
  [
    "parameters are encoded as URI components and the URL as the send writes it",
    input({ url: "localhost:3000/a b", params: [row("q", "a b&c/é'~*")] }),
    { all: ["http://localhost:3000/a%20b?q=a%20b%26c%2F%C3%A9%27~*"] },
  ],
  [
    "a Cookie header never appears, nor X-Api-Key typed as a header",
    input({ headers: [row("Cookie", "sid=1"), row("x-api-key", "k"), row("Accept", "text/plain")] }),
    { none: ["Cookie", "sid=1", "x-api-key", "X-Api-Key"], all: ["text/plain"] },
  ],
  [
    "a JSON body [1,2] in the three JSON forms",
    input({ method: "POST", body: body("json", "[1,2]") }),
    {
      fetch: ["body: JSON.stringify([1,2])"],
      axios: ["data: [1,2]"],
      python: ["json=[1, 2]"],
      curl: ["--data '[1,2]'"],
    },
  ],
  [
    "a JSON body that does not parse is a quoted text",
    input({ method: "POST", body: body("json", "{oops") }),
    {
      fetch: ['body: "{oops"'],
      axios: ['data: "{oops"', "transformRequest: (data) => data"],
      python: ['data="{oops"'],
    },
  ],
  [
    "a JSON body of null, false, 0 or an empty text is sent as its text",
    input({ method: "POST", body: body("json", "0") }),
    { fetch: ['body: "0"'], axios: ['data: "0"'], python: ['data="0"'] },
  ],
  [
    "a JSON number the parser cannot hold exactly keeps the body as text",
    input({ method: "POST", body: body("json", '{"id": 12345678901234567890, "big": 1e400}') }),
    {
      fetch: ['body: "{\\"id\\": 12345678901234567890, \\"big\\": 1e400}"'],
      python: ['data="{\\"id\\": 12345678901234567890'],
    },
  ],
  [
    "a __proto__ member keeps the body as text",
    input({ method: "POST", body: body("json", '{"__proto__": {"x": 1}}') }),
    { fetch: ['body: "{\\"__proto__\\"'], python: ["data="] },
  ],
  [
    "a JSON content type of the request's own is kept, in any case",
    input({ method: "POST", headers: [row("content-type", "application/vnd.x+json")], body: body("json", "[1]") }),
    { all: ["application/vnd.x+json"], none: ["application/json"] },
  ],
  [
    "a form body is one --data-urlencode line per field",
    input({ method: "POST", body: body("urlencoded", "a=1&b=x+y") }),
    {
      curl: [
        "--data-urlencode 'a=1' \\\n  --data-urlencode 'b=x y'",
        "-H 'Content-Type: application/x-www-form-urlencoded'",
      ],
      fetch: ['body: "a=1&b=x+y"'],
      python: ['data="a=1&b=x+y"'],
    },
  ],
  [
    "form rows are filled and encoded as the send encodes them",
    input({
      method: "POST",
      body: {
        mode: "form",
        content: "",
        rows: [row("who", "{{name}}"), row("skip", "1", false), row("a@b=c", "1&2"), row("", "lone")],
      },
      variables: [plain("name", "Jo Ann")],
    }),
    {
      curl: ["--data-urlencode 'who=Jo Ann'", "--data-urlencode 'a%40b%3Dc=1&2'", "--data '=lone'"],
      python: ['data="who=Jo+Ann&a%40b%3Dc=1%262&=lone"'],
      none: ["skip"],
    },
  ],
  [
    "a form field holding a secret keeps its placeholder readable",
    input({ method: "POST", body: body("urlencoded", "pw={{pw}}"), variables: [secret("pw", "hunter2")] }),
    { curl: ["--data-urlencode 'pw=<SECRET:pw>'"], python: ['data="pw=<SECRET:pw>"'], none: ["hunter2"] },
  ],
  [
    "a raw body gets no content type and text beginning with @ is not a file",
    input({ method: "PUT", body: body("raw", "@home") }),
    { curl: ["--data-raw '@home'"], none: ["Content-Type"] },
  ],
  [
    "an empty body is no body",
    input({ method: "POST", body: body("raw", "") }),
    { none: ["--data", "body:", "data:", "data="] },
  ],
  [
    "text beyond ASCII goes to Python as UTF-8 bytes",
    input({ method: "POST", headers: [row("X-Name", "José")], body: body("raw", "héllo ✓") }),
    { python: ['"X-Name": "José".encode()', 'data="héllo ✓".encode()'], curl: ["--data 'héllo ✓'"] },
  ],
  [
    "headers of one name are joined for the libraries and repeated for curl",
    input({ headers: [row("X-Tag", "a"), row("x-tag", "b")] }),
    {
      curl: ["-H 'X-Tag: a' \\\n  -H 'x-tag: b'"],
      fetch: ['"X-Tag": "a, b"'],
      axios: ['"X-Tag": "a, b"'],
      python: ['"X-Tag": "a, b"'],
    },
  ],
  [
    "an empty header value is sent empty by curl",
    input({ headers: [row("X-Empty", "")] }),
    { curl: ["-H 'X-Empty;'"], fetch: ['"X-Empty": ""'] },
  ],
  [
    "HEAD without a body asks curl for the head only",
    input({ method: "head" }),
    { curl: ["curl --head 'http://localhost:3000/users'"], fetch: ['method: "HEAD"'], axios: ['method: "head"'] },
  ],
  ["an empty method is GET", input({ method: "" }), { curl: ["curl -X GET"], fetch: ['method: "GET"'] }],
];

describe("snippet contents", () => {
  it.each(cases)("%s", (_name, given, want) => {
    const s = buildSnippets(given);
    for (const t of SNIPPET_TARGETS.map((x) => x.id)) {
      for (const part of [...(want.all ?? []), ...(want[t] ?? [])]) expect(s[t], `${t}`).toContain(part);
      for (const part of want.none ?? []) expect(s[t], `${t}`).not.toContain(part);
    }
  });
});

describe("basic authentication", () => {
  // [name, auth, variables, texts per target]
  const table: [string, RequestAuth, Variable[], Partial<Record<SnippetTarget, string>>, string[]][] = [
    [
      "known user and password become the encoded credentials",
      basic("ann", "{{pw}}"),
      [plain("pw", "open sesame")],
      {
        curl: "-H 'Authorization: Basic YW5uOm9wZW4gc2VzYW1l'",
        python: '"Authorization": "Basic YW5uOm9wZW4gc2VzYW1l"',
      },
      [],
    ],
    [
      "a user name with an empty password sends the user and a colon",
      basic("ann", ""),
      [],
      { curl: "-H 'Authorization: Basic YW5uOg=='", fetch: '"Authorization": "Basic YW5uOg=="' },
      [],
    ],
    [
      "a literal password leaves each language's own basic form with the placeholder",
      basic("ann", "hunter2"),
      [],
      {
        curl: "-u 'ann:<SECRET:password>'",
        fetch: '"Authorization": "Basic " + btoa("ann:<SECRET:password>")',
        axios: 'auth: { username: "ann", password: "<SECRET:password>" }',
        python: 'auth=("ann", "<SECRET:password>")',
      },
      ["hunter2"],
    ],
    [
      "a secret variable as the password names the variable",
      basic("{{user}}", "{{pw}}"),
      [plain("user", "ann"), secret("pw", "hunter2")],
      { curl: "-u 'ann:<SECRET:pw>'", python: 'auth=("ann", "<SECRET:pw>")' },
      ["hunter2"],
    ],
    [
      "a user name beyond ASCII reaches Python as UTF-8 bytes",
      basic("José", "x"),
      [],
      { python: 'auth=("José".encode(), "<SECRET:password>")' },
      [],
    ],
    ["no user name and no password add nothing", basic("", null), [], {}, ["Authorization", "-u", "auth"]],
  ];
  it.each(table)("%s", (_name, auth, variables, want, absent) => {
    const s = buildSnippets(input({ auth, variables }));
    for (const [t, text] of Object.entries(want)) expect(s[t as SnippetTarget]).toContain(text);
    for (const t of SNIPPET_TARGETS) for (const text of absent) expect(s[t.id]).not.toContain(text);
  });
});

describe("quoting", () => {
  it.each([
    ["it's", "'it'\\''s'"],
    ["", "''"],
    ["$HOME `x` \\n", "'$HOME `x` \\n'"],
  ])("shell quote of %j", (text, quoted) => {
    expect(shellQuote(text)).toBe(quoted);
  });

  it.each<[unknown, string]>([
    [{ a: true, b: null, c: 1.5 }, '{"a": True, "b": None, "c": 1.5}'],
    [[false, 'x"y\n', 1e21, -0.25], '[False, "x\\"y\\n", 1e+21, -0.25]'],
    [{}, "{}"],
    [Infinity, "None"],
  ])("python literal of %j", (value, literal) => {
    expect(pythonLiteral(value)).toBe(literal);
  });
});

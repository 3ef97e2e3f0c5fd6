// The exported Postman file run by a real runner: every request newman sends
// from it must arrive as the program's own Send delivers the same request
// with the same variable values.
import newman from "newman";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { prepareRequest } from "../src/core/prepare";
import type { Collection, Environment, KeyValueRow, RequestDocument } from "../src/core/documents";
import { collection, environment, request, variable, workspaceState } from "../src/core/testing";
import { buildPostmanCollection } from "../src/features/export/postman";
import { pelkanSendPath, sendWithPelkan, startEchoServer, type Arrival, type EchoServer } from "./echo";

let echo: EchoServer;

beforeAll(async () => {
  echo = await startEchoServer();
});

afterAll(async () => {
  await echo?.close();
});

const row = (key: string, value: string, more: Partial<KeyValueRow> = {}): KeyValueRow => ({
  key,
  value,
  enabled: true,
  ...more,
});
const secretState = { hasValue: true, secretEdit: "keep", secretOriginal: null } as const;

const REQUESTS: RequestDocument[] = [
  request("query", {
    name: "Query and headers",
    url: "{{base}}/search/items",
    params: [row("q", "red shoes"), row("page", "2"), row("off", "1", { enabled: false }), row("tag", "{{tag}}")],
    headers: [row("X-Trace", "abc-1"), row("X-Off", "no", { enabled: false }), row("Accept-Language", "de")],
    sortKey: "a",
  }),
  request("json", {
    name: "JSON",
    method: "POST",
    url: "{{base}}/items",
    headers: [row("Content-Type", "application/json")],
    body: { mode: "json", content: '{"name":"{{tag}}","n":[1,2]}' },
    sortKey: "b",
  }),
  request("form", {
    name: "Form",
    method: "POST",
    url: "{{base}}/upload",
    body: {
      mode: "form",
      content: "",
      rows: [
        row("title", "A & B", { type: "text" }),
        row("size", "10", { type: "text" }),
        row("skip", "x", { type: "text", enabled: false }),
      ],
    },
    sortKey: "c",
  }),
  request("urlencoded", {
    name: "Urlencoded",
    method: "PUT",
    url: "{{base}}/login",
    headers: [row("Content-Type", "application/x-www-form-urlencoded")],
    body: { mode: "urlencoded", content: "", rows: [row("user", "ann"), row("note", "a b=c")] },
    sortKey: "d",
  }),
  request("bearer", {
    name: "Bearer",
    method: "DELETE",
    url: "{{base}}/items/7",
    auth: { type: "bearer", token: "{{tok}}", ...secretState },
    sortKey: "e",
  }),
  request("apikey", {
    name: "API key",
    url: "{{base}}/keyed",
    params: [row("x", "1")],
    auth: { type: "apikey", key: "api_key", value: "{{key}}", in: "query", ...secretState },
    sortKey: "f",
  }),
];

function workspace(): { col: Collection; env: Environment; state: ReturnType<typeof workspaceState> } {
  const col = collection("col", {
    name: "Runner",
    variables: [variable("tag", "blue"), variable("tok", "tok-123.xyz", { secret: true, hasValue: true })],
  });
  const env = environment("env", [
    variable("base", echo.origin),
    variable("key", "k-987", { secret: true, hasValue: true }),
  ]);
  return {
    col,
    env,
    state: { ...workspaceState({ collections: [col], requests: REQUESTS, environments: [env] }), environmentId: "env" },
  };
}

function runNewman(doc: unknown, values: { key: string; value: string }[]): Promise<Arrival[]> {
  return echo.during(
    () =>
      new Promise<void>((resolve, reject) => {
        newman.run(
          { collection: doc as never, envVar: values, reporters: [], ignoreRedirects: true },
          (err, summary) => {
            if (err) return reject(err);
            const failures = summary.run.failures.map((f) => `${f.error.name}: ${f.error.message}`);
            if (failures.length > 0) return reject(new Error(failures.join("; ")));
            resolve();
          },
        );
      }),
  );
}

// What each client adds of its own (the runner also its cache and tracing headers); framing is left out.
const OWN: Record<"pelkan" | "newman", string[]> = {
  pelkan: ["user-agent", "accept", "accept-encoding"],
  newman: ["user-agent", "accept", "accept-encoding", "cache-control", "postman-token"],
};
const FRAMING = ["host", "connection", "content-length", "transfer-encoding"];

function headerMap(a: Arrival, leaveOut: string[]): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [sent, value] of a.headers) {
    const name = sent.toLowerCase();
    if (FRAMING.includes(name) || leaveOut.includes(name) || name === "content-type") continue;
    out[name] = out[name] === undefined ? value : `${out[name]}, ${value}`;
  }
  return out;
}

function contentType(a: Arrival): string {
  return a.headers.find(([n]) => n.toLowerCase() === "content-type")?.[1] ?? "";
}

/** Method, path and the query as decoded pairs in order. */
function target(a: Arrival): [string, string, [string, string][]] {
  const u = new URL(a.target, "http://x");
  return [a.method, u.pathname, [...u.searchParams]];
}

/** The fields of a multipart body, in order. */
function multipartFields(a: Arrival): [string, string][] {
  const boundary = /boundary=([^;]+)/.exec(contentType(a))?.[1];
  if (!boundary) return [];
  const fields: [string, string][] = [];
  for (const part of a.body.toString("utf8").split(`--${boundary}`)) {
    const m = /name="([^"]*)"\r\n(?:[^\r\n]+\r\n)*\r\n([\s\S]*)\r\n$/.exec(part);
    if (m) fields.push([m[1]!, m[2]!]);
  }
  return fields;
}

describe("newman runs the exported collection", () => {
  beforeAll(() => void pelkanSendPath());

  it("sends every request as the program's own Send does", async () => {
    const { col, env, state } = workspace();
    const doc = buildPostmanCollection(state, "col");
    // The file holds no secret: the runner is given the values, as a colleague would be.
    expect(JSON.stringify(doc)).not.toMatch(/tok-123\.xyz|k-987/);
    const values = [...env.variables, ...col.variables].map((v) => ({ key: v.key, value: v.value ?? "" }));
    const ran = await runNewman(doc, values);
    expect(ran).toHaveLength(REQUESTS.length);
    for (const [i, r] of REQUESTS.entries()) {
      const got = ran[i]!;
      const sent = await sendWithPelkan(echo, prepareRequest({ ...r, deprecated: r.deprecated }, env, col));
      const what = r.name;
      expect(target(got), what).toEqual(target(sent));
      expect(headerMap(got, OWN.newman), what).toEqual(headerMap(sent, OWN.pelkan));
      if (r.body.mode === "form") {
        // The runner sends a form as multipart, the program as its URL-encoded text: the fields agree.
        expect(contentType(got), what).toMatch(/^multipart\/form-data; boundary=/);
        expect(multipartFields(got), what).toEqual([...new URLSearchParams(sent.body.toString("utf8"))]);
      } else if (r.body.mode === "urlencoded") {
        expect(contentType(got), what).toBe(contentType(sent));
        expect([...new URLSearchParams(got.body.toString("utf8"))], what).toEqual([
          ...new URLSearchParams(sent.body.toString("utf8")),
        ]);
      } else {
        expect(contentType(got), what).toBe(contentType(sent));
        expect(got.body.toString("utf8"), what).toBe(sent.body.toString("utf8"));
      }
    }
  });
});

// @vitest-environment node
// A workspace full of secrets: neither export of its collection, nor the
// environment file, holds any of them, wherever they were pasted.
import { describe, expect, test } from "vitest";
import type { KeyValueRow, RequestAuth, RequestDocument, Variable } from "../../core";
import { collection, environment, request, variable, workspaceState } from "../../core/testing";
import { openApiErrors, postmanSchemaErrors } from "./judges";
import { collectionFile, environmentFile } from "./save";

// A fixed seed: a failure names the same workspace every run.
function random(seed: number): () => number {
  let s = seed;
  return () => {
    s = (s * 1103515245 + 12345) % 2147483648;
    return s / 2147483648;
  };
}

const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~+/=!$";

describe("secrets", () => {
  const next = random(20261221);
  const pick = <T>(list: readonly T[]): T => list[Math.floor(next() * list.length)]!;
  const secretText = () => Array.from({ length: 12 + Math.floor(next() * 20) }, () => pick([...ALPHABET])).join("");
  const secrets = Array.from({ length: 100 }, secretText);
  const state = (
    edit: string,
  ): Pick<RequestAuth & { type: "bearer" }, "hasValue" | "secretEdit" | "secretOriginal"> => ({
    hasValue: true,
    secretEdit: edit === "set" ? "set" : "keep",
    secretOriginal: null,
  });

  // 0-24 collection variables, 25-49 environment variables, 50-69 tokens, 70-84 passwords, 85-99 API keys.
  const collectionVars: Variable[] = secrets
    .slice(0, 25)
    .map((s, i) => variable(`c${i}`, s, { secret: true, hasValue: true, enabled: i % 3 !== 0 }));
  const environmentVars: Variable[] = secrets
    .slice(25, 50)
    .map((s, i) => variable(`e${i}`, s, { secret: true, hasValue: true }));
  const auths: RequestAuth[] = [
    ...secrets.slice(50, 70).map((token): RequestAuth => ({ type: "bearer", token, ...state("keep") })),
    ...secrets
      .slice(70, 85)
      .map((password, i): RequestAuth => ({ type: "basic", username: `user${i}`, password, ...state("set") })),
    ...secrets.slice(85, 100).map((value, i): RequestAuth => ({
      type: "apikey",
      key: "X-Key",
      value,
      in: i % 2 ? "query" : "header",
      ...state("keep"),
    })),
  ];
  const requests: RequestDocument[] = auths.map((auth, i) => {
    // Every secret is pasted somewhere besides its own place: URL, query, header, body text or body rows.
    const a = secrets[(i * 7) % 100]!;
    const b = secrets[(i * 13 + 5) % 100]!;
    const c = secrets[(i * 29 + 11) % 100]!;
    const rows: KeyValueRow[] = [{ key: "f", value: `x${c}y`, enabled: true, description: `about ${a}` }];
    const bodies: RequestDocument["body"][] = [
      { mode: "json", content: JSON.stringify({ a, nested: { b } }) },
      { mode: "raw", content: `${a}\n${b}` },
      { mode: "form", content: "", rows: rows.map((r) => ({ ...r, type: "text" })) },
      { mode: "urlencoded", content: `f=${c}&g=${b}` },
    ];
    return request(`r${i}`, {
      method: pick(["GET", "POST", "PUT"]),
      url: pick([`https://api.example.com/v1/${a}/items`, `{{base}}/${a}`, `http://127.0.0.1:8080/x?k=${a}`]),
      params: [{ key: "q", value: b, enabled: i % 2 === 0, description: `has ${c}` }],
      headers: [
        { key: "X-Pasted", value: `Bearer ${c}`, enabled: true },
        { key: "Authorization", value: `Bearer ${a}`, enabled: true },
      ],
      body: bodies[i % bodies.length]!,
      auth,
    });
  });
  const s = {
    ...workspaceState({
      collections: [
        collection("col", { name: "Secrets", variables: [variable("base", "http://127.0.0.1:9"), ...collectionVars] }),
      ],
      requests,
      environments: [environment("env", [variable("base", "http://127.0.0.1:9"), ...environmentVars])],
    }),
    environmentId: "env",
  };

  test.each(["postman", "openapi"] as const)("the %s export holds none of the 100 secret values", async (format) => {
    const file = collectionFile(s, "col", format)!;
    const leaked = secrets.filter((x) => file.text.includes(x));
    expect(leaked).toEqual([]);
    const doc: unknown = JSON.parse(file.text);
    expect(format === "postman" ? postmanSchemaErrors(doc) : await openApiErrors(doc)).toBeNull();
  });

  test("the environment file holds none of them", () => {
    const file = environmentFile(s, "env")!;
    expect(secrets.filter((x) => file.text.includes(x))).toEqual([]);
    expect(JSON.parse(file.text).values.filter((v: { type: string }) => v.type === "secret").length).toBe(25);
  });
});

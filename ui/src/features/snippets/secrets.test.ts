import { describe, expect, it } from "vitest";
import type { RequestAuth, Variable } from "../../core";
import { buildSnippets, SNIPPET_TARGETS, type SnippetTarget } from "./targets";
import { SNIPPET_CASES, caseInput, type SnippetCase } from "./testing";

const ORIGIN = "http://127.0.0.1:8080";

function secretVariables(c: SnippetCase): Variable[] {
  return Object.keys(c.variables ?? {}).map((key) => ({
    key,
    value: `S3cret-${key}-value`,
    enabled: true,
    secret: true,
    hasValue: true,
    secretEdit: "keep",
    secretOriginal: `S3cret-${key}-value`,
  }));
}

const LITERAL = "Literal-secret-9f2";

/** The case with its authentication secret typed in literally. */
function literalAuth(auth: RequestAuth): { auth: RequestAuth; placeholder: string } | null {
  switch (auth.type) {
    case "bearer":
      return { auth: { ...auth, token: LITERAL }, placeholder: "<SECRET:token>" };
    case "basic":
      return { auth: { ...auth, password: LITERAL }, placeholder: "<SECRET:password>" };
    case "apikey":
      return { auth: { ...auth, value: LITERAL }, placeholder: "<SECRET:value>" };
    case "none":
      return null;
  }
}

/** Every secret must stay out, also inside Base64-encoded credentials. */
function expectNoSecret(text: string, secrets: string[], what: string): void {
  const decoded = [...text.matchAll(/[A-Za-z0-9+/]{8,}={0,2}/g)].map((m) => {
    try {
      return atob(m[0]);
    } catch {
      return "";
    }
  });
  for (const secret of secrets) {
    expect(text, what).not.toContain(secret);
    for (const d of decoded) expect(d, `${what} (decoded)`).not.toContain(secret);
  }
}

function headerText(target: SnippetTarget, name: string, value: string): string {
  return target === "curl" ? `-H '${name}: ${value}'` : `"${name}": "${value}"`;
}

describe("snippets of requests with secrets", () => {
  const withVariables = SNIPPET_CASES.filter((c) => Object.keys(c.variables ?? {}).length > 0);

  it.each(withVariables.map((c) => [c.name, c] as const))("secret variables: %s", (_name, c) => {
    const variables = secretVariables(c);
    const snippets = buildSnippets(caseInput(c, ORIGIN, variables));
    for (const { id } of SNIPPET_TARGETS) {
      expectNoSecret(
        snippets[id],
        variables.map((v) => v.value ?? ""),
        id,
      );
      for (const text of c.secretShows ?? []) expect(snippets[id], id).toContain(text);
      for (const [name, value] of c.secretHeaders ?? [])
        expect(snippets[id], id).toContain(headerText(id, name, value));
    }
  });

  const withAuth = SNIPPET_CASES.filter((c) => c.auth && c.auth.type !== "none");

  it.each(withAuth.map((c) => [c.name, c] as const))("a literal authentication secret: %s", (_name, c) => {
    const literal = literalAuth(c.auth!)!;
    const snippets = buildSnippets({ ...caseInput(c, ORIGIN), auth: literal.auth });
    for (const { id } of SNIPPET_TARGETS) {
      expectNoSecret(snippets[id], [LITERAL], id);
      expect(snippets[id], id).toContain(literal.placeholder);
    }
  });
});

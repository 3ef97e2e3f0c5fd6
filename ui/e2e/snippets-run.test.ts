// The snippets run: each target's text is run by its own tool (bash and
// Debian's curl, Node's fetch, axios, Python's requests) against a local
// server, and what arrives must be what the program's own Send delivers for
// the same request.
import { createRequire } from "node:module";
import { rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { prepareRequest } from "../src/core/prepare";
import type { Draft, Environment } from "../src/core/documents";
import { buildSnippets, SNIPPET_TARGETS, type SnippetTarget } from "../src/features/snippets/targets";
import { SNIPPET_CASES, caseInput, type SnippetCase } from "../src/features/snippets/testing";
import {
  arrivalsOf,
  pelkanSendPath,
  runTool,
  sendWithPelkan,
  startEchoServer,
  type Arrival,
  type EchoServer,
} from "./echo";
import { makeTempDir } from "./harness";

let echo: EchoServer;
let work = "";

beforeAll(async () => {
  work = makeTempDir("pelkan-snippets-");
  echo = await startEchoServer();
});

afterAll(async () => {
  await echo?.close();
  rmSync(work, { recursive: true, force: true });
});

/** Runs one tool and gives the one request the server saw meanwhile. */
async function arrivalOf(what: string, command: string, args: string[]): Promise<Arrival> {
  const got = await arrivalsOf(echo, what, () => runTool(command, args));
  expect(got, `${what} made one request`).toHaveLength(1);
  return got[0]!;
}

const axiosEntry = pathToFileURL(createRequire(import.meta.url).resolve("axios")).href;
const python = "/usr/bin/python3"; // Debian's, with python3-requests

async function runSnippet(target: SnippetTarget, text: string, name: string): Promise<Arrival> {
  const file = join(work, `${name}.${target === "python" ? "py" : target === "curl" ? "sh" : "mjs"}`);
  switch (target) {
    case "curl":
      // -s keeps the progress meter out of the output; the command is the snippet's own.
      writeFileSync(file, text.replace(/^curl /, "curl -s "));
      return arrivalOf("curl", "bash", [file]);
    case "fetch":
      writeFileSync(file, text);
      return arrivalOf("fetch", process.execPath, [file]);
    case "axios":
      // The snippet calls axios as a module the page already has.
      writeFileSync(file, `import axios from ${JSON.stringify(axiosEntry)};\n${text}\n`);
      return arrivalOf("axios", process.execPath, [file]);
    case "python":
      writeFileSync(file, text);
      return arrivalOf("python", python, [file]);
  }
}

function draftOf(c: SnippetCase): { draft: Draft; environment: Environment } {
  const input = caseInput(c, echo.origin);
  const draft: Draft = {
    name: c.name,
    method: input.method,
    url: input.url,
    params: input.params,
    headers: input.headers,
    body: input.body,
    auth: input.auth,
    collectionId: "",
    folderId: null,
    sortKey: "a0",
    formatVersion: 1,
  };
  return { draft, environment: { id: "env_1", workspaceId: "guest", name: "Local", variables: [...input.variables] } };
}

function sendCase(c: SnippetCase): Promise<Arrival> {
  const { draft, environment } = draftOf(c);
  return sendWithPelkan(echo, prepareRequest(draft, environment, null));
}

// Headers every client sets for itself, and that the comparison leaves out
// unless the request sets them: the program's own User-Agent, Accept and
// Accept-Encoding among them. Content-Length and the connection are framing.
const OWN_DEFAULTS: Record<SnippetTarget | "pelkan", string[]> = {
  pelkan: ["user-agent", "accept", "accept-encoding"],
  curl: ["user-agent", "accept"],
  // Node's fetch also says it is a CORS request in any language.
  fetch: ["user-agent", "accept", "accept-encoding", "accept-language", "sec-fetch-mode"],
  axios: ["user-agent", "accept", "accept-encoding"],
  python: ["user-agent", "accept", "accept-encoding"],
};
const NEVER_COPIED = ["authorization", "cookie", "x-api-key"];
const FRAMING = ["host", "connection", "content-length", "transfer-encoding"];

/**
 * Content types a tool adds to a text body of a request that has none:
 * curl and axios take any text for a form, fetch for plain text. The
 * program sends none, and neither does requests.
 */
const TOOL_TEXT_TYPE: Partial<Record<SnippetTarget, string>> = {
  curl: "application/x-www-form-urlencoded",
  fetch: "text/plain;charset=UTF-8",
  axios: "application/x-www-form-urlencoded",
};

/** The Content-Type every snippet adds to a JSON or form body when the request has none. */
const SNIPPET_TYPE: Record<string, string> = {
  json: "application/json",
  form: "application/x-www-form-urlencoded",
  urlencoded: "application/x-www-form-urlencoded",
};

function ownHeaderNames(c: SnippetCase): Set<string> {
  return new Set((c.headers ?? []).filter((h) => h.enabled).map((h) => h.key.trim().toLowerCase()));
}

/**
 * Headers compared by name without case (the program writes names in the
 * canonical case, Node's fetch in lower case), several values of a name as
 * one list joined with ", ".
 */
function headerMap(a: Arrival, leaveOut: string[], own: Set<string>): Map<string, string> {
  const out = new Map<string, string>();
  for (const [sent, value] of a.headers) {
    const name = sent.toLowerCase();
    if (FRAMING.includes(name) || (leaveOut.includes(name) && !own.has(name))) continue;
    const seen = out.get(name);
    out.set(name, seen === undefined ? value : `${seen}, ${value}`);
  }
  return out;
}

function expectSameBody(c: SnippetCase, got: Buffer, sent: Buffer, what: string): void {
  const mode = c.body?.mode ?? "none";
  if (mode === "json") {
    // The snippets write a parsed JSON body again in their own spacing.
    let parsed: unknown;
    try {
      parsed = JSON.parse(sent.toString("utf8"));
    } catch {
      expect(got.equals(sent), `${what}: unparsed JSON body byte for byte`).toBe(true);
      return;
    }
    expect(JSON.parse(got.toString("utf8")), `${what}: JSON body`).toEqual(parsed);
  } else if (mode === "form" || mode === "urlencoded") {
    // curl writes its own percent-escapes (%20 for a space, %7B for a brace).
    const fields = (b: Buffer) => [...new URLSearchParams(b.toString("latin1"))];
    expect(fields(got), `${what}: form fields`).toEqual(fields(sent));
  } else {
    expect(got.toString("hex"), `${what}: body bytes`).toBe(sent.toString("hex"));
  }
}

describe("snippets send what the program sends", () => {
  beforeAll(() => void pelkanSendPath());

  it.each(SNIPPET_CASES.map((c) => [c.name, c] as const))("%s", async (_name, c) => {
    const sent = await sendCase(c);
    const snippets = buildSnippets(caseInput(c, echo.origin));
    const own = ownHeaderNames(c);
    const mode = c.body?.mode ?? "none";
    const hasBody = sent.body.length > 0;

    for (const { id } of SNIPPET_TARGETS) {
      const what = `${id} for "${c.name}"`;
      const got = await runSnippet(id, snippets[id], `${SNIPPET_CASES.indexOf(c)}-${id}`);
      const want = headerMap(sent, OWN_DEFAULTS.pelkan, own);
      // Credentials typed as headers are never written into a snippet.
      for (const name of NEVER_COPIED) if (own.has(name)) want.delete(name);
      if (hasBody && !own.has("content-type")) {
        const added = SNIPPET_TYPE[mode] ?? TOOL_TEXT_TYPE[id];
        if (added) want.set("content-type", added);
      }
      expect(got.method, what).toBe(sent.method);
      expect(got.target, what).toBe(sent.target);
      expect(Object.fromEntries(headerMap(got, OWN_DEFAULTS[id], own)), what).toEqual(Object.fromEntries(want));
      expectSameBody(c, got.body, sent.body, what);
    }
  });
});

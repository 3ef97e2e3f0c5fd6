// The snippets run: each target's text is run by its own tool (bash and
// Debian's curl, Node's fetch, axios, Python's requests) against a local
// server, and what arrives must be what the program's own Send delivers for
// the same request.
import { spawn } from "node:child_process";
import { createServer, type Server } from "node:http";
import { createRequire } from "node:module";
import { existsSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { prepareRequest } from "../src/core/prepare";
import type { Draft, Environment } from "../src/core/documents";
import { buildSnippets, SNIPPET_TARGETS, type SnippetTarget } from "../src/features/snippets/targets";
import { SNIPPET_CASES, caseInput, type SnippetCase } from "../src/features/snippets/testing";
import { buildDir, makeTempDir } from "./harness";

interface Arrival {
  method: string;
  target: string;
  /** [lower-case name, value] in arrival order */
  headers: [string, string][];
  body: Buffer;
}

let server: Server;
let origin = "";
let arrivals: Arrival[] = [];
let work = "";

beforeAll(async () => {
  work = makeTempDir("pelkan-snippets-");
  server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on("data", (c: Buffer) => chunks.push(c));
    req.on("end", () => {
      const headers: [string, string][] = [];
      for (let i = 0; i + 1 < req.rawHeaders.length; i += 2)
        headers.push([req.rawHeaders[i]!.toLowerCase(), req.rawHeaders[i + 1]!]);
      arrivals.push({ method: req.method ?? "", target: req.url ?? "", headers, body: Buffer.concat(chunks) });
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end(req.method === "HEAD" ? undefined : "{}");
    });
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const address = server.address();
  if (address === null || typeof address === "string") throw new Error("no server port");
  origin = `http://127.0.0.1:${address.port}`;
});

afterAll(async () => {
  await new Promise<void>((done) => server.close(() => done()));
  rmSync(work, { recursive: true, force: true });
});

// Loopback only: no proxy from the environment may take the requests.
const toolEnv: NodeJS.ProcessEnv = Object.fromEntries(Object.entries(process.env).filter(([k]) => !/_proxy$/i.test(k)));

function run(
  command: string,
  args: string[],
  stdin?: string,
): Promise<{ code: number; stdout: string; stderr: string }> {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { env: toolEnv, stdio: ["pipe", "pipe", "pipe"] });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (d: Buffer) => (stdout += d.toString()));
    child.stderr.on("data", (d: Buffer) => (stderr += d.toString()));
    child.on("error", reject);
    child.on("close", (code) => resolve({ code: code ?? -1, stdout, stderr }));
    child.stdin.end(stdin ?? "");
  });
}

/** Runs one step and gives the one request the server saw meanwhile. */
async function arrivalOf(
  step: () => Promise<{ code: number; stdout: string; stderr: string }>,
  what: string,
): Promise<Arrival> {
  arrivals = [];
  const result = await step();
  if (result.code !== 0) throw new Error(`${what} exited ${result.code}: ${result.stderr}${result.stdout}`);
  expect(arrivals, `${what} made one request`).toHaveLength(1);
  return arrivals[0]!;
}

const axiosEntry = pathToFileURL(createRequire(import.meta.url).resolve("axios")).href;
const python = "/usr/bin/python3"; // Debian's, with python3-requests

async function runSnippet(target: SnippetTarget, text: string, name: string): Promise<Arrival> {
  const file = join(work, `${name}.${target === "python" ? "py" : target === "curl" ? "sh" : "mjs"}`);
  switch (target) {
    case "curl":
      // -s keeps the progress meter out of the output; the command is the snippet's own.
      writeFileSync(file, text.replace(/^curl /, "curl -s "));
      return arrivalOf(() => run("bash", [file]), "curl");
    case "fetch":
      writeFileSync(file, text);
      return arrivalOf(() => run(process.execPath, [file]), "fetch");
    case "axios":
      // The snippet calls axios as a module the page already has.
      writeFileSync(file, `import axios from ${JSON.stringify(axiosEntry)};\n${text}\n`);
      return arrivalOf(() => run(process.execPath, [file]), "axios");
    case "python":
      writeFileSync(file, text);
      return arrivalOf(() => run(python, [file]), "python");
  }
}

function draftOf(c: SnippetCase): { draft: Draft; environment: Environment } {
  const input = caseInput(c, origin);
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

async function sendWithPelkan(c: SnippetCase): Promise<Arrival> {
  const { draft, environment } = draftOf(c);
  const request = prepareRequest(draft, environment, null);
  const send = join(buildDir(), "pelkan-send");
  return arrivalOf(() => run(send, [], JSON.stringify(request)), "pelkan-send");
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
  for (const [name, value] of a.headers) {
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
  beforeAll(() => {
    const send = join(buildDir(), "pelkan-send");
    if (!existsSync(send)) throw new Error(`no ${send}; build the pelkan-send target`);
  });

  it.each(SNIPPET_CASES.map((c) => [c.name, c] as const))("%s", async (_name, c) => {
    const sent = await sendWithPelkan(c);
    const snippets = buildSnippets(caseInput(c, origin));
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

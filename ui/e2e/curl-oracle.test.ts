// Pasted cURL commands against curl itself: every command in curl-commands/
// is sent once by Debian's curl (through bash) and once through the parser,
// request preparation and Pelkan's own send engine (build/pelkan-send), to
// one echo server on 127.0.0.1. Method, request target, headers (less each
// side's defaults) and body bytes must agree, unless the command is listed
// below with the reason the parse reports for it.
//
// A .cmd file is a Windows "Copy as cURL (cmd)" text; curl runs its POSIX
// twin (the .sh file of the same name), which holds the arguments cmd.exe
// and the C runtime hand to curl.exe.
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { newDraft, prepareRequest } from "../src/core";
import { curlToDraft, parseCurl } from "../src/features/curl";
import {
  arrivalsOf,
  pelkanSendPath,
  runTool,
  sendWithPelkan,
  startEchoServer,
  type Arrival,
  type EchoServer,
} from "./echo";

const here = dirname(fileURLToPath(import.meta.url));
const commandsDir = join(here, "curl-commands");

type Part = "method" | "target" | "headers" | "body";

/** Commands whose request cannot be taken over whole, with the reason the parse gives and what then differs. */
const limitations: Record<string, { warning: string; differs: Part[] }> = {
  "mailgun-form.sh": { warning: "-F is not imported", differs: ["headers", "body"] },
  "upload-form-file.sh": { warning: "-F is not imported", differs: ["headers", "body"] },
  "upload-put-file.sh": { warning: "-T is not imported", differs: ["body"] },
  "data-from-file.sh": { warning: "file reads are not imported", differs: ["body"] },
  "cookie-file.sh": { warning: "-b is not imported", differs: ["headers"] },
  "ntlm-auth.sh": { warning: "--ntlm is not imported", differs: ["headers"] },
  // Against a server that asks for it, curl would answer with digest credentials.
  "digest-auth.sh": { warning: "--digest is not imported", differs: [] },
  // curl leaves these headers out; so does Pelkan, apart from its own Accept.
  "header-empty-and-removed.sh": { warning: '-H "X-Gone:" is not imported', differs: [] },
  "header-remove-accept.sh": { warning: '-H "Accept:" is not imported', differs: [] },
  // Only the first request is taken; its wire form still agrees.
  "two-commands.sh": { warning: "commands after the first are not imported", differs: [] },
  "next-option.sh": { warning: "commands after the first are not imported", differs: [] },
  "pipe.sh": { warning: "commands after the first are not imported", differs: [] },
  "cmd-trailing-command.sh": { warning: "commands after the first are not imported", differs: [] },
  "cmd-trailing-command.cmd": { warning: "commands after the first are not imported", differs: [] },
};

let echo: EchoServer;
let work = "";

// Each side's own defaults, left out before comparing.
const CURL_AGENT = /^curl\/\d/;
const PELKAN_AGENT = /^Pelkan\//;
const DEFAULT_ENCODINGS = new Set([
  "deflate, gzip, br, zstd",
  "gzip, deflate, br, zstd",
  "deflate, gzip",
  "gzip, deflate",
]);
const TRANSPORT = new Set(["content-length", "connection", "transfer-encoding", "expect"]);

function comparableHeaders(raw: [string, string][], agent: RegExp): [string, string][] {
  const out = raw
    .map(([k, v]) => [k.toLowerCase(), v] as [string, string])
    .filter(([k, v]) => {
      if (TRANSPORT.has(k)) return false;
      if (k === "user-agent" && agent.test(v)) return false;
      if (k === "accept" && v === "*/*") return false;
      if (k === "accept-encoding" && DEFAULT_ENCODINGS.has(v)) return false;
      return true;
    });
  // Order between names does not matter on the wire; order within one name does.
  return out
    .map((h, i) => [h, i] as const)
    .sort((a, b) => (a[0][0] < b[0][0] ? -1 : a[0][0] > b[0][0] ? 1 : a[1] - b[1]))
    .map(([h]) => h);
}

// Both sides run in the work folder with only these: no proxy, no curlrc of the machine's.
const toolRun = () => ({ cwd: work, env: { PATH: process.env.PATH, HOME: work, LANG: "C.UTF-8" } });

const substitute = (text: string) => text.replaceAll("127.0.0.1:PORT", `127.0.0.1:${echo.port}`);

async function sendWithCurl(file: string): Promise<Arrival> {
  const script = file.endsWith(".cmd") ? file.replace(/\.cmd$/, ".sh") : file;
  const text = substitute(readFileSync(join(commandsDir, script), "utf8"));
  const got = await arrivalsOf(echo, `curl for ${script}`, () => runTool("bash", ["-c", text], toolRun()));
  if (got.length === 0) throw new Error(`curl sent nothing for ${script}`);
  return got[0]!;
}

async function sendParsed(text: string): Promise<{ seen: Arrival; warnings: string[] }> {
  const parsed = parseCurl(text);
  if (!parsed.ok) throw new Error(parsed.message);
  const draft = { ...newDraft("oracle"), ...curlToDraft(parsed) };
  const seen = await sendWithPelkan(echo, prepareRequest(draft, null, null), toolRun());
  return { seen, warnings: parsed.warnings };
}

const files = readdirSync(commandsDir)
  .filter((f) => f.endsWith(".sh") || f.endsWith(".cmd"))
  .sort();

describe("pasted cURL commands send what curl sends", () => {
  beforeAll(async () => {
    work = mkdtempSync(join(tmpdir(), "pelkan-curl-oracle-"));
    // The files the upload and file-read commands name.
    writeFileSync(join(work, "photo.jpg"), "\xff\xd8\xff\xe0 not really a jpeg");
    writeFileSync(join(work, "notes.txt"), "first note\nsecond note\n");
    writeFileSync(join(work, "body.json"), '{"from":"file"}');
    writeFileSync(join(work, "cookies.txt"), "127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tfrom-the-jar\n");
    pelkanSendPath();
    echo = await startEchoServer();
  });

  afterAll(async () => {
    await echo?.close();
    rmSync(work, { recursive: true, force: true });
  });

  it("has a POSIX twin for every cmd command and a reason for every known difference", () => {
    for (const f of files.filter((x) => x.endsWith(".cmd"))) expect(files, f).toContain(f.replace(/\.cmd$/, ".sh"));
    for (const f of Object.keys(limitations)) expect(files, f).toContain(f);
    expect(files.length).toBeGreaterThanOrEqual(40);
  });

  it.each(files)("%s", async (file) => {
    const text = substitute(readFileSync(join(commandsDir, file), "utf8"));
    const theirs = await sendWithCurl(file);
    const ours = await sendParsed(text);
    const parts: Record<Part, [unknown, unknown]> = {
      method: [ours.seen.method, theirs.method],
      target: [ours.seen.target, theirs.target],
      headers: [comparableHeaders(ours.seen.headers, PELKAN_AGENT), comparableHeaders(theirs.headers, CURL_AGENT)],
      body: [ours.seen.body.toString("hex"), theirs.body.toString("hex")],
    };
    const known = limitations[file];
    if (known) expect(ours.warnings).toContain(known.warning);
    for (const [part, [mine, curl]] of Object.entries(parts) as [Part, [unknown, unknown]][]) {
      if (known?.differs.includes(part)) expect(mine, `${part} was expected to differ`).not.toEqual(curl);
      else expect(mine, part).toEqual(curl);
    }
  });
});

// A recording echo server on 127.0.0.1 for the journeys that compare what
// different clients put on the wire, and the runner for the tools they send
// with. Every request is kept as it arrived (method, target, each header line
// in order with repeated names, the body's bytes) and answered with "{}".
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { join } from "node:path";
import { buildDir } from "./harness";

export interface Arrival {
  method: string;
  /** the request target as sent: path and query, not decoded */
  target: string;
  /** one [name, value] per header line in arrival order, names as sent, repeated names kept */
  headers: [string, string][];
  body: Buffer;
}

export interface EchoServer {
  /** http://127.0.0.1:PORT */
  origin: string;
  port: number;
  /** every request so far, oldest first */
  readonly arrivals: readonly Arrival[];
  /** Runs `step` and gives the requests that arrived while it ran. */
  during(step: () => Promise<unknown>): Promise<Arrival[]>;
  /** Drops open connections and stops listening; again is a no-op. */
  close(): Promise<void>;
}

export async function startEchoServer(): Promise<EchoServer> {
  const arrivals: Arrival[] = [];
  const server: Server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    // A client that gives up mid-body leaves no record and no unhandled error.
    req.on("error", () => res.destroy());
    req.on("data", (c: Buffer) => chunks.push(c));
    req.on("end", () => {
      const headers: [string, string][] = [];
      for (let i = 0; i + 1 < req.rawHeaders.length; i += 2) headers.push([req.rawHeaders[i]!, req.rawHeaders[i + 1]!]);
      // Recorded before the answer goes out: a client that has its answer has its arrival.
      arrivals.push({ method: req.method ?? "", target: req.url ?? "", headers, body: Buffer.concat(chunks) });
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end("{}");
    });
  });
  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      server.off("error", reject);
      resolve();
    });
  });
  const { port } = server.address() as AddressInfo;
  let closed: Promise<void> | null = null;
  return {
    origin: `http://127.0.0.1:${port}`,
    port,
    arrivals,
    async during(step) {
      const from = arrivals.length;
      await step();
      return arrivals.slice(from);
    },
    close() {
      closed ??= new Promise<void>((resolve, reject) => {
        // Keep-alive connections of a finished client would hold close() open.
        server.closeAllConnections();
        server.close((e) => (e ? reject(e) : resolve()));
      });
      return closed;
    },
  };
}

// ---------------------------------------------------------------- the tools

export interface ToolRun {
  code: number;
  stdout: string;
  stderr: string;
}

// Loopback only: no proxy from the environment may take the tools' requests.
export const loopbackEnv: NodeJS.ProcessEnv = Object.fromEntries(
  Object.entries(process.env).filter(([k]) => !/_proxy$/i.test(k)),
);

/** Runs a command to its end with `stdin` as its input; `env` defaults to loopbackEnv. */
export function runTool(
  command: string,
  args: string[],
  options: { stdin?: string; env?: NodeJS.ProcessEnv; cwd?: string } = {},
): Promise<ToolRun> {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, {
      env: options.env ?? loopbackEnv,
      cwd: options.cwd,
      stdio: ["pipe", "pipe", "pipe"],
    });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (d: Buffer) => (stdout += d.toString()));
    child.stderr.on("data", (d: Buffer) => (stderr += d.toString()));
    child.on("error", reject);
    child.on("close", (code, signal) => resolve({ code: code ?? (signal ? 128 : -1), stdout, stderr }));
    // A tool that exits without reading its input is no error of the pipe.
    child.stdin.on("error", () => {});
    child.stdin.end(options.stdin ?? "");
  });
}

/** Runs a tool against `echo` and gives what arrived; a tool that fails is an error with its output. */
export async function arrivalsOf(echo: EchoServer, what: string, step: () => Promise<ToolRun>): Promise<Arrival[]> {
  const from = echo.arrivals.length;
  const result = await step();
  if (result.code !== 0) throw new Error(`${what} exited ${result.code}: ${result.stderr}${result.stdout}`);
  return echo.arrivals.slice(from);
}

/** The program's own send engine: reads one prepared request on standard input and sends it. */
export function pelkanSendPath(): string {
  const path = join(buildDir(), "pelkan-send");
  if (!existsSync(path)) throw new Error(`no ${path}; build the pelkan-send target`);
  return path;
}

/** Sends a prepared request with the program's own engine and gives its one arrival. */
export async function sendWithPelkan(
  echo: EchoServer,
  prepared: unknown,
  options: { env?: NodeJS.ProcessEnv; cwd?: string } = {},
): Promise<Arrival> {
  const got = await arrivalsOf(echo, "pelkan-send", () =>
    runTool(pelkanSendPath(), [], { ...options, stdin: JSON.stringify(prepared) }),
  );
  if (got.length !== 1) throw new Error(`pelkan-send made ${got.length} requests`);
  return got[0]!;
}

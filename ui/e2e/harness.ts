// Shared harness of the end-to-end journeys: the test host on a temporary
// data directory, Debian's Chromium driven by playwright-core, and a local
// HTTP server on 127.0.0.1. Everything started here is stopped here.
import { spawn, execFileSync, type ChildProcess } from "node:child_process";
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import { mkdtempSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";

const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), "..");

export function buildDir(): string {
  return resolve(uiDir, process.env.PELKAN_BUILD ?? "../build");
}

export function testHostPath(): string {
  const path = join(buildDir(), "pelkan-testhost");
  if (!existsSync(path)) throw new Error(`no test host at ${path}; build the pelkan-testhost target`);
  return path;
}

export function makeTempDir(prefix = "pelkan-e2e-"): string {
  return mkdtempSync(join(tmpdir(), prefix));
}

// ---------------------------------------------------------------- test host

export interface TestHost {
  /** page address with the token */
  url: string;
  /** http://127.0.0.1:PORT */
  origin: string;
  token: string;
  dataDir: string;
  /**
   * Stops the host (SIGTERM, then SIGKILL after a grace period). Rejects when
   * the host did not exit cleanly (a crash, a sanitizer report), with its
   * standard error.
   */
  stop(): Promise<void>;
}

export interface HostOptions {
  dataDir?: string;
  webAppUrl?: string;
  accountUrl?: string;
  port?: number;
}

export async function startHost(options: HostOptions = {}): Promise<TestHost> {
  const dataDir = options.dataDir ?? makeTempDir();
  const args = ["--data-dir", dataDir];
  if (options.port !== undefined) args.push("--port", String(options.port));
  if (options.webAppUrl) args.push("--web-app-url", options.webAppUrl);
  if (options.accountUrl) args.push("--account-url", options.accountUrl);
  const child = spawn(testHostPath(), args, { stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (d: Buffer) => (stderr += d.toString()));
  const url = await new Promise<string>((resolveUrl, reject) => {
    const timer = setTimeout(() => {
      // A host that hangs before printing its address is not left behind.
      child.kill("SIGKILL");
      reject(new Error(`the test host did not start: ${stderr}`));
    }, 15_000);
    const lines = createInterface({ input: child.stdout });
    lines.once("line", (line) => {
      clearTimeout(timer);
      resolveUrl(line.trim());
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`the test host exited with ${code}: ${stderr}`));
    });
  });
  const parsed = new URL(url);
  return {
    url,
    origin: parsed.origin,
    token: parsed.searchParams.get("token") ?? "",
    dataDir,
    stop: async () => {
      const { code, signal } = await stopChild(child);
      if (code !== 0) throw new Error(`the test host ended with ${code ?? signal}: ${stderr.slice(-4000)}`);
    },
  };
}

const stopped = new WeakMap<ChildProcess, Promise<{ code: number | null; signal: string | null }>>();

function stopChild(child: ChildProcess): Promise<{ code: number | null; signal: string | null }> {
  const known = stopped.get(child);
  if (known) return known;
  const done = new Promise<{ code: number | null; signal: string | null }>((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) {
      resolve({ code: child.exitCode, signal: child.signalCode });
      return;
    }
    const kill = setTimeout(() => child.kill("SIGKILL"), 10_000);
    child.once("exit", (code, signal) => {
      clearTimeout(kill);
      resolve({ code, signal });
    });
    child.kill("SIGTERM");
  });
  stopped.set(child, done);
  return done;
}

/** Stops the host and starts a new one on the same data directory. */
export async function restartHost(host: TestHost, options: Omit<HostOptions, "dataDir"> = {}): Promise<TestHost> {
  await host.stop();
  return startHost({ ...options, dataDir: host.dataDir });
}

/**
 * The test hosts of one journey file. stopAll(), in the file's afterAll, stops
 * every one even when another does not stop cleanly, removes the data
 * directories they made and the folders given to removeLater(), and then
 * reports every failure together.
 */
export class HostPool {
  private readonly hosts: TestHost[] = [];
  private readonly dirs = new Set<string>();

  /** A host on a new data directory, or on options.dataDir, which stays the caller's. */
  async start(options: HostOptions = {}): Promise<TestHost> {
    const host = await startHost(options);
    this.hosts.push(host);
    if (options.dataDir === undefined) this.dirs.add(host.dataDir);
    return host;
  }

  /** restartHost, with the new host stopped after the file as well. */
  async restart(host: TestHost, options: Omit<HostOptions, "dataDir"> = {}): Promise<TestHost> {
    const next = await restartHost(host, options);
    this.hosts.push(next);
    return next;
  }

  removeLater(dir: string): void {
    this.dirs.add(dir);
  }

  async stopAll(): Promise<void> {
    const stopped = await Promise.allSettled(this.hosts.splice(0).map((h) => h.stop()));
    for (const dir of this.dirs) removeDir(dir);
    this.dirs.clear();
    const failures = stopped.flatMap((r) => (r.status === "rejected" ? [r.reason as unknown] : []));
    if (failures.length > 0) throw new AggregateError(failures, failures.map(String).join("\n"));
  }
}

/** A native call made from Node, as the page would make it. */
export async function callHost<T = unknown>(host: TestHost, method: string, args: unknown[] = []): Promise<T> {
  const res = await fetch(`${host.origin}/native/${method}`, {
    method: "POST",
    headers: {
      "X-Pelkan-Token": host.token,
      "X-Pelkan-Call": `node-${Date.now()}`,
      "Content-Type": "application/json",
    },
    body: JSON.stringify(args),
  });
  const body: unknown = await res.json();
  if (!res.ok)
    throw Object.assign(new Error(String((body as { message?: unknown }).message)), { body, status: res.status });
  return body as T;
}

// ---------------------------------------------------------------- browser

function chromiumPath(): string {
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      const path = execFileSync("which", [name], { encoding: "utf8" }).trim();
      if (path) return path;
    } catch {
      /* try the next name */
    }
  }
  throw new Error("chromium was not found on PATH");
}

export async function launchBrowser(): Promise<Browser> {
  const args = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    // Names never resolve: the journeys talk to 127.0.0.1 only.
    "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE localhost",
  ];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args });
}

export interface AppPage {
  context: BrowserContext;
  page: Page;
  /** page errors and console errors seen so far */
  errors: string[];
}

/** A fresh context (own storage) with the interface opened from the host. */
export async function openApp(
  browser: Browser,
  host: TestHost,
  options: { storage?: Record<string, string>; viewport?: { width: number; height: number } } = {},
): Promise<AppPage> {
  const context = await browser.newContext({ viewport: options.viewport ?? { width: 1360, height: 860 } });
  if (options.storage) {
    await context.addInitScript((items: Record<string, string>) => {
      if (sessionStorage.getItem("pelkan-e2e-seeded")) return;
      for (const [k, v] of Object.entries(items)) localStorage.setItem(k, v);
      sessionStorage.setItem("pelkan-e2e-seeded", "1");
    }, options.storage);
  }
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(e.message));
  page.on("console", (m) => {
    // A native failure is a 500 answer, which the browser logs by itself.
    if (m.type() === "error" && !m.text().startsWith("Failed to load resource")) errors.push(m.text());
  });
  await page.goto(host.url);
  return { context, page, errors };
}

/** Waits until the page's store holds the guest workspace, loaded. */
export async function waitForGuest(page: Page): Promise<void> {
  await page.waitForFunction(
    () => (globalThis as { pelkanStore?: { getState(): { guest: boolean } } }).pelkanStore?.getState().guest,
  );
}

/** A native call made from inside the page, through the page's own origin and token. */
export function pageCall<T = unknown>(page: Page, method: string, args: unknown[] = []): Promise<T> {
  return page.evaluate(
    async ({ method, args }) => {
      const token = new URLSearchParams(location.search).get("token") ?? "";
      const res = await fetch(`/native/${method}`, {
        method: "POST",
        headers: {
          "X-Pelkan-Token": token,
          "X-Pelkan-Call": `page-${Math.random()}`,
          "Content-Type": "application/json",
        },
        body: JSON.stringify(args),
      });
      const body = await res.json();
      if (!res.ok) throw new Error(JSON.stringify(body));
      return body;
    },
    { method, args },
  ) as Promise<T>;
}

/** Polls until `check` gives a value other than undefined/false. */
export async function eventually<T>(
  check: () => Promise<T | undefined | false> | T | undefined | false,
  timeoutMs = 10_000,
): Promise<T> {
  const end = Date.now() + timeoutMs;
  let last: unknown;
  for (;;) {
    try {
      const v = await check();
      if (v !== undefined && v !== false) return v;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`condition not met in ${timeoutMs} ms${last ? `: ${String(last)}` : ""}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// ---------------------------------------------------------------- local HTTP server

export interface SeenRequest {
  method: string;
  url: string;
  headers: IncomingMessage["headers"];
  body: string;
}

export interface LocalServer {
  /** http://127.0.0.1:PORT */
  origin: string;
  requests: SeenRequest[];
  close(): Promise<void>;
}

export type Route = (req: SeenRequest, res: ServerResponse) => boolean | void;

/**
 * Routes: GET /json → {"ok":true,…}, /status/<code>, /slow?ms=N (answers after
 * N ms), /echo (the request back as JSON). Extra routes run first.
 */
export async function startLocalServer(extra?: Route): Promise<LocalServer> {
  const requests: SeenRequest[] = [];
  const timers = new Set<ReturnType<typeof setTimeout>>();
  const server: Server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on("data", (c: Buffer) => chunks.push(c));
    req.on("end", () => {
      const seen: SeenRequest = {
        method: req.method ?? "",
        url: req.url ?? "",
        headers: req.headers,
        body: Buffer.concat(chunks).toString("utf8"),
      };
      requests.push(seen);
      if (extra?.(seen, res)) return;
      const url = new URL(seen.url, "http://127.0.0.1");
      const json = (status: number, value: unknown) => {
        res.writeHead(status, { "Content-Type": "application/json" });
        res.end(JSON.stringify(value));
      };
      if (url.pathname === "/json") return json(200, { ok: true, items: [1, 2, 3] });
      if (url.pathname.startsWith("/status/")) return json(Number(url.pathname.slice(8)) || 500, { status: true });
      if (url.pathname === "/slow") {
        const ms = Math.min(Number(url.searchParams.get("ms") ?? "1000"), 30_000);
        const t = setTimeout(() => {
          timers.delete(t);
          json(200, { slow: ms });
        }, ms);
        timers.add(t);
        res.on("close", () => {
          clearTimeout(t);
          timers.delete(t);
        });
        return;
      }
      if (url.pathname === "/echo")
        return json(200, { method: seen.method, url: seen.url, headers: seen.headers, body: seen.body });
      json(404, { error: "not found" });
    });
  });
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
  const address = server.address();
  const port = typeof address === "object" && address ? address.port : 0;
  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    close: () =>
      new Promise((r) => {
        for (const t of timers) clearTimeout(t);
        server.closeAllConnections();
        server.close(() => r());
      }),
  };
}

export function removeDir(dir: string): void {
  rmSync(dir, { recursive: true, force: true });
}

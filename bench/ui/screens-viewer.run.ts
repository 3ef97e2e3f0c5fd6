// Benchmarks of the response viewer and the collections tree in real Chromium
// against the test host. Each prints "name: ours/anchor = ratio" against an
// anchor measured in the same run.
//   cd ui && PELKAN_BUILD=../build npx vitest run --config vitest.bench.config.ts screens
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, test } from "vitest";
import { launchBrowser, openApp, removeDir, startHost, type TestHost } from "../../ui/e2e/harness";

let browser: Browser;
let host: TestHost;

beforeAll(async () => {
  browser = await launchBrowser();
  host = await startHost();
});
afterAll(async () => {
  await browser?.close();
  await host?.stop();
  if (host) removeDir(host.dataDir);
});

function report(name: string, ours: number, anchor: number, unit: string, anchorName: string) {
  console.log(`${name}: ours/anchor = ${(ours / anchor).toFixed(3)} (ours ${ours.toFixed(1)} ${unit}, anchor ${anchorName} ${anchor.toFixed(1)} ${unit})`);
}

async function ready(): Promise<Page> {
  const { page } = await openApp(browser, host, { storage: { "pelkan-welcomed": "1" }, viewport: { width: 1400, height: 900 } });
  await page.waitForFunction(() => (globalThis as { pelkanStore?: { getState(): { guest: boolean } } }).pelkanStore?.getState().guest);
  await page.getByRole("tab", { name: /List users/ }).waitFor();
  return page;
}

async function heapUsed(page: Page): Promise<number> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.collectGarbage");
  await cdp.send("Performance.enable");
  const { metrics } = await cdp.send("Performance.getMetrics");
  await cdp.detach();
  return metrics.find((m) => m.name === "JSHeapUsedSize")?.value ?? 0;
}

test("50 MiB JSON response: first painted line, worker pretty-print, page memory", async () => {
  const page = await ready();
  await page.evaluate(() => {
    const size = 50 * 1024 * 1024 - 4096;
    const parts: string[] = [];
    let total = 2;
    for (let i = 0; total < size - 200; i++) {
      const item = JSON.stringify({ id: i, name: `user ${i}`, email: `u${i}@example.test`, active: i % 2 === 0, tags: ["a", "b"] });
      parts.push(item);
      total += item.length + 1;
    }
    (globalThis as unknown as { benchBody: string }).benchBody = `[${parts.join(",")}]`;
  });
  const bodyBytes = await page.evaluate(() => (globalThis as unknown as { benchBody: string }).benchBody.length);
  const before = await heapUsed(page);

  // Ours: the send's result dispatched to the tab, until the first line is painted.
  const firstLine = await page.evaluate(async () => {
    const g = globalThis as unknown as { benchBody: string; pelkanStore: { getState(): { activeTabId: string }; dispatch(a: unknown): void } };
    const start = performance.now();
    g.pelkanStore.dispatch({
      type: "send-ok",
      tabId: g.pelkanStore.getState().activeTabId,
      response: { status: 200, headers: [{ key: "content-type", value: "application/json", enabled: true }], body: g.benchBody, encoding: "utf-8", timeMs: 5, phases: [], sizeBytes: g.benchBody.length, location: "" },
    });
    await new Promise<void>((done) => {
      const check = () => (document.querySelector('[aria-label="Raw body"]')?.textContent?.includes('[{"id":0,') ? requestAnimationFrame(() => done()) : requestAnimationFrame(check));
      check();
    });
    return performance.now() - start;
  });
  const shown = await heapUsed(page);

  // Anchor: the whole body put into one <pre>, as a naive viewer would, until painted.
  const naive = await page.evaluate(async () => {
    const g = globalThis as unknown as { benchBody: string };
    const pre = document.createElement("pre");
    pre.style.cssText = "position:fixed;left:0;top:0;width:400px;height:200px;overflow:hidden;opacity:0.01";
    const start = performance.now();
    pre.textContent = g.benchBody;
    document.body.append(pre);
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const t = performance.now() - start;
    pre.remove();
    return t;
  });
  report("viewer-50mib-first-line", firstLine, naive, "ms", "one <pre> with the whole body");
  report("viewer-50mib-page-memory", shown - before, bodyBytes, "bytes", "body size (goal ratio <= 4)");

  // Pretty-print: Format until the first pretty line is painted, against JSON.parse + JSON.stringify in the page.
  const format = await page.evaluate(async () => {
    const start = performance.now();
    const button = [...document.querySelectorAll("button")].find((b) => b.textContent?.trim() === "Format") as HTMLButtonElement;
    button.click();
    await new Promise<void>((done) => {
      const check = () => (document.querySelector('[aria-label="Pretty body"]')?.textContent?.includes('"name": "user 0",') ? done() : setTimeout(check, 5));
      check();
    });
    return performance.now() - start;
  });
  const parseStringify = await page.evaluate(() => {
    const g = globalThis as unknown as { benchBody: string };
    const start = performance.now();
    const out = JSON.stringify(JSON.parse(g.benchBody), null, 2);
    const t = performance.now() - start;
    (globalThis as unknown as { benchPretty: string }).benchPretty = out;
    return out.length > 0 ? t : 0;
  });
  report("viewer-50mib-pretty-print", format, parseStringify, "ms", "JSON.parse + JSON.stringify in the page (goal ratio <= 1.5)");

  // Wrap on: every line's rows counted until the wrapped view is painted, against one indexOf pass over the lines.
  const wrapOn = await page.evaluate(async () => {
    const button = document.querySelector('button[aria-label="Wrap lines"]') as HTMLButtonElement;
    const start = performance.now();
    button.click();
    await new Promise<void>((done) => {
      const check = () => (document.querySelector('[aria-label="Pretty body"][data-wrap]') ? requestAnimationFrame(() => done()) : requestAnimationFrame(check));
      check();
    });
    return performance.now() - start;
  });
  const lineWalk = await page.evaluate(() => {
    const g = globalThis as unknown as { benchPretty: string };
    const start = performance.now();
    let n = 0;
    for (let i = g.benchPretty.indexOf("\n"); i !== -1; i = g.benchPretty.indexOf("\n", i + 1)) n++;
    const t = performance.now() - start;
    return n > 0 ? t : 0;
  });
  report("viewer-50mib-wrap-on", wrapOn, lineWalk, "ms", "one indexOf pass over the pretty lines");

  // Search with wrap on: the query typed until its count shows, then Enter until the second match is painted
  // centred, coloured and marked; against the same search as a bare loop in the page.
  await page.getByRole("button", { name: "Search the body" }).click();
  const query = "user 4242";
  const searchShown = await page.evaluate(async (q) => {
    const field = document.querySelector('input[placeholder="Search"]') as HTMLInputElement;
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    const frames: number[] = [];
    await new Promise<void>((done) => {
      let last = performance.now();
      const tick = (t: number) => {
        frames.push(t - last);
        last = t;
        if (frames.length < 30) requestAnimationFrame(tick);
        else done();
      };
      requestAnimationFrame(tick);
    });
    const idle = frames.sort((a, b) => a - b)[15]!;
    const start = performance.now();
    setter.call(field, q);
    field.dispatchEvent(new Event("input", { bubbles: true }));
    await new Promise<void>((done) => {
      const check = () => (/^1 of \d/.test(document.querySelector("[data-match-count]")?.textContent ?? "") ? requestAnimationFrame(() => done()) : requestAnimationFrame(check));
      check();
    });
    const counted = performance.now() - start;
    field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    await new Promise<void>((done) => {
      const check = () => {
        const count = document.querySelector("[data-match-count]")?.textContent ?? "";
        const mark = document.querySelector('[aria-label="Pretty body"] mark[data-current]');
        return /^2 of/.test(count) && mark ? requestAnimationFrame(() => done()) : requestAnimationFrame(check);
      };
      check();
    });
    return { counted, painted: performance.now() - start - counted, idle };
  }, query);
  const bareSearch = await page.evaluate((q) => {
    const g = globalThis as unknown as { benchPretty: string };
    const start = performance.now();
    const hay = g.benchPretty.toLowerCase();
    let n = 0;
    for (let p = hay.indexOf(q); p !== -1 && n < 5000; p = hay.indexOf(q, p + q.length)) n++;
    const t = performance.now() - start;
    return n > 0 ? t : 0;
  }, query);
  report("viewer-50mib-search-count", searchShown.counted, bareSearch, "ms", "lower-case + indexOf loop in the page");
  report("viewer-50mib-search-next-painted", searchShown.painted, searchShown.idle, "ms", "median idle frame");

  // Scrolling the wrapped, coloured and highlighted view: the slowest and the 95th-percentile frame against the
  // median idle frame, and against the same scroll before the search was opened (colours only).
  const scroll = () =>
    page.evaluate(async () => {
      const el = document.querySelector('[aria-label="Pretty body"]') as HTMLElement;
      el.scrollTop = 0;
      const idle: number[] = [];
      const busy: number[] = [];
      const run = (list: number[], frames: number, step: number) =>
        new Promise<void>((done) => {
          let last = performance.now();
          let n = 0;
          const tick = (t: number) => {
            list.push(t - last);
            last = t;
            if (step) el.scrollTop += step;
            if (++n < frames) requestAnimationFrame(tick);
            else done();
          };
          requestAnimationFrame(tick);
        });
      await run(idle, 60, 0);
      await run(busy, 300, 400);
      const sorted = [...idle].sort((a, b) => a - b);
      const frames = busy.slice(1).sort((a, b) => a - b);
      return { max: frames[frames.length - 1]!, p95: frames[Math.floor(frames.length * 0.95)]!, mean: frames.reduce((a, b) => a + b, 0) / frames.length, idle: sorted[Math.floor(sorted.length / 2)] ?? 16.7, over50: frames.filter((x) => x > 50).length };
    });
  const searched = await scroll();
  await page.getByRole("button", { name: "Close search" }).click();
  const coloured = await scroll();
  report("viewer-50mib-wrapped-search-scroll-max-frame", searched.max, searched.idle, "ms", `median idle frame; frames over 50 ms: ${searched.over50}`);
  report("viewer-50mib-wrapped-search-scroll-p95-frame", searched.p95, searched.idle, "ms", "median idle frame");
  report("viewer-50mib-wrapped-search-scroll-mean-frame", searched.mean, coloured.mean, "ms", `the same scroll without search (its p95 ${coloured.p95.toFixed(1)} ms)`);
  await page.context().close();
}, 300_000);

test("collections tree of 10,000 requests: first paint and scroll frames", async () => {
  const page = await ready();
  const paint = (count: number) =>
    page.evaluate(async (n) => {
      const g = globalThis as unknown as { pelkanStore: { getState(): { collections: unknown[]; folders: unknown[]; requests: unknown[]; environments: unknown[]; history: unknown[] }; dispatch(a: unknown): void } };
      const collections = Array.from({ length: 20 }, (_, i) => ({ id: `bench_col_${i}`, workspaceId: "guest", name: `Service ${i}`, sortKey: `b${String(i).padStart(3, "0")}`, variables: [] }));
      const folders = collections.flatMap((c, i) => Array.from({ length: 5 }, (_, j) => ({ id: `bench_fld_${i}_${j}`, collectionId: c.id, parentId: null, name: `Area ${j}`, sortKey: `f${j}` })));
      const requests = Array.from({ length: n }, (_, k) => ({
        id: `bench_req_${n}_${k}`, collectionId: `bench_col_${k % 20}`, folderId: `bench_fld_${k % 20}_${k % 5}`, name: `Request ${k}`,
        method: ["GET", "POST", "PUT", "DELETE"][k % 4], url: `http://127.0.0.1/r/${k}`, params: [], headers: [], body: { mode: "none", content: "" },
        auth: { type: "none" }, sortKey: `n${String(k).padStart(6, "0")}`, formatVersion: 1, deprecated: false,
      }));
      const s = g.pelkanStore.getState();
      const start = performance.now();
      g.pelkanStore.dispatch({ type: "hydrate", catalog: { collections, folders, requests, environments: s.environments, history: s.history } });
      await new Promise<void>((done) => {
        const check = () => (document.querySelector('[role="tree"] [aria-label="Service 0"]') ? requestAnimationFrame(() => done()) : requestAnimationFrame(check));
        check();
      });
      return performance.now() - start;
    }, count);
  const small = await paint(100);
  const large = await paint(10_000);
  report("tree-10k-first-paint", large, small, "ms", "the same tree with 100 requests");

  const frames = await page.evaluate(async () => {
    const tree = document.querySelector('[role="tree"]') as HTMLElement;
    const idle: number[] = [];
    const busy: number[] = [];
    const run = (list: number[], frames: number, step: number) =>
      new Promise<void>((done) => {
        let last = performance.now();
        let n = 0;
        const tick = (t: number) => {
          list.push(t - last);
          last = t;
          if (step) tree.scrollTop += step;
          if (++n < frames) requestAnimationFrame(tick);
          else done();
        };
        requestAnimationFrame(tick);
      });
    await run(idle, 60, 0);
    await run(busy, 300, 260);
    const sorted = [...idle].sort((a, b) => a - b);
    return { max: Math.max(...busy.slice(1)), idle: sorted[Math.floor(sorted.length / 2)] ?? 16.7, over50: busy.slice(1).filter((x) => x > 50).length };
  });
  report("tree-10k-scroll-max-frame", frames.max, frames.idle, "ms", `median idle frame; frames over 50 ms: ${frames.over50}`);
  await page.context().close();
}, 300_000);

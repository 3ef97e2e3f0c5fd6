// Moving one request in a 10,000-request workspace, in real Chromium against
// the test host: how many stored rows the move changes (read back from the
// host) and how long until the tree shows the request in its new place,
// against the median idle frame of the same page.
//   cd ui && PELKAN_BUILD=../build npx vitest run --config vitest.bench.config.ts screens-move
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, test } from "vitest";
import {
  eventually,
  launchBrowser,
  openApp,
  pageCall,
  removeDir,
  startHost,
  type TestHost,
} from "../../ui/e2e/harness";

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

function report(
  name: string,
  ours: number,
  anchor: number,
  unit: string,
  anchorName: string,
) {
  console.log(
    `${name}: ours/anchor = ${(ours / anchor).toFixed(3)} (ours ${ours.toFixed(2)} ${unit}, anchor ${anchorName} ${anchor.toFixed(2)} ${unit})`,
  );
}

type Docs = Record<"collections" | "folders" | "requests", { id: string }[]>;

/** Stored documents whose content differs between two loads (or that are new). */
function changedRows(a: Docs, b: Docs): number {
  let n = 0;
  for (const key of ["collections", "folders", "requests"] as const) {
    const before = new Map(a[key].map((d) => [d.id, JSON.stringify(d)]));
    for (const d of b[key]) if (before.get(d.id) !== JSON.stringify(d)) n += 1;
  }
  return n;
}

async function ready(): Promise<Page> {
  const { page } = await openApp(browser, host, {
    storage: { "pelkan-welcomed": "1" },
    viewport: { width: 1400, height: 900 },
  });
  await page.waitForFunction(
    () =>
      (
        globalThis as { pelkanStore?: { getState(): { guest: boolean } } }
      ).pelkanStore?.getState().guest,
  );
  await page.getByRole("tab", { name: /List users/ }).waitFor();
  return page;
}

interface Timing {
  painted: number;
  dispatched: number;
  longest: number;
  idle: number;
}

/**
 * Moves the request before `first` (in Area 0.0 of Service 0) and measures,
 * in the page: the median idle frame just before, the move's own task, the
 * time until the frame that shows it in its new place, and the longest task
 * until the save that follows has been answered.
 */
function moveOnce(page: Page, id: string, first: string): Promise<Timing> {
  return page.evaluate(
    async ({ id, first }) => {
      const g = globalThis as unknown as {
        pelkanStore: {
          move(
            kind: string,
            id: string,
            place: unknown,
            position?: unknown,
          ): void;
          getState(): { requests: { id: string; name: string }[] };
        };
      };
      const name = (rid: string) =>
        g.pelkanStore.getState().requests.find((r) => r.id === rid)!.name;
      const movedName = name(id);
      const firstName = name(first);
      const idle: number[] = [];
      await new Promise<void>((done) => {
        let last = performance.now();
        let n = 0;
        const tick = (t: number) => {
          idle.push(t - last);
          last = t;
          if (++n < 30) requestAnimationFrame(tick);
          else done();
        };
        requestAnimationFrame(tick);
      });
      const longest = { ms: 0 };
      const observer = new PerformanceObserver((list) => {
        for (const e of list.getEntries())
          longest.ms = Math.max(longest.ms, e.duration);
      });
      observer.observe({ type: "longtask" });
      // The test host's bridge is fetch: note when the move's save comes back.
      const realFetch = globalThis.fetch;
      const saveAnswered = new Promise<void>((answered) => {
        globalThis.fetch = async (...args: Parameters<typeof fetch>) => {
          const res = await realFetch(...args);
          if (String(args[0]).endsWith("/native/Save")) answered();
          return res;
        };
      });
      const start = performance.now();
      g.pelkanStore.move(
        "request",
        id,
        { collectionId: "bench_col_0", folderId: "bench_fld_0_0" },
        { before: first },
      );
      // The move's own task: reducer, subscribers and the start of the save.
      const dispatched = performance.now() - start;
      const shown = () => {
        const items = [
          ...document.querySelectorAll('[role="tree"] [role="treeitem"]'),
        ].map((e) => e.getAttribute("aria-label"));
        const i = items.indexOf(movedName);
        return i >= 0 && items[i + 1] === firstName;
      };
      // The interface renders the change in a microtask queued by the move:
      // look once that has run, then wait for the frame that shows it.
      await Promise.resolve();
      const painted = await new Promise<number>((done, fail) => {
        let frames = 0;
        const check = () => {
          if (shown())
            requestAnimationFrame(() => done(performance.now() - start));
          else if (++frames > 600)
            fail(new Error("the moved request never showed in its new place"));
          else requestAnimationFrame(check);
        };
        check();
      });
      await saveAnswered;
      await new Promise((r) => requestAnimationFrame(r));
      observer.disconnect();
      globalThis.fetch = realFetch;
      const sorted = [...idle.slice(1)].sort((a, b) => a - b);
      return {
        painted,
        dispatched,
        longest: longest.ms,
        idle: sorted[Math.floor(sorted.length / 2)] ?? 16.7,
      };
    },
    { id, first },
  );
}

test("moving requests among 10,000: rows written and the frame that shows each", async () => {
  const page = await ready();
  await page.evaluate(() => {
    const g = globalThis as unknown as {
      pelkanStore: {
        getState(): { environments: unknown[]; history: unknown[] };
        dispatch(a: unknown): void;
      };
    };
    const collections = Array.from({ length: 20 }, (_, i) => ({
      id: `bench_col_${i}`,
      workspaceId: "guest",
      name: `Service ${i}`,
      sortKey: `b${String(i).padStart(3, "0")}`,
      variables: [],
    }));
    const folders = collections.flatMap((c, i) =>
      Array.from({ length: 5 }, (_, j) => ({
        id: `bench_fld_${i}_${j}`,
        collectionId: c.id,
        parentId: null,
        name: `Area ${i}.${j}`,
        sortKey: `f${j}`,
      })),
    );
    const requests = Array.from({ length: 10_000 }, (_, k) => ({
      id: `bench_req_${k}`,
      collectionId: `bench_col_${k % 20}`,
      folderId: `bench_fld_${k % 20}_${k % 5}`,
      name: `Request ${k}`,
      method: "GET",
      url: `http://127.0.0.1/r/${k}`,
      params: [],
      headers: [],
      body: { mode: "none", content: "" },
      auth: { type: "none" },
      sortKey: `n${String(k).padStart(6, "0")}`,
      formatVersion: 1,
      deprecated: false,
    }));
    const s = g.pelkanStore.getState();
    g.pelkanStore.dispatch({
      type: "hydrate",
      catalog: {
        collections,
        folders,
        requests,
        environments: s.environments,
        history: s.history,
      },
    });
  });
  await page
    .getByRole("treeitem", { name: "Request 0", exact: true })
    .waitFor();
  const saved = () =>
    pageCall<Docs & { requests: { id: string; folderId: string | null }[] }>(
      page,
      "Load",
      [false],
    );
  const before = await eventually(async () => {
    const w = await saved();
    return w.requests.length >= 10_000 ? w : undefined;
  }, 60_000);

  // Several rounds: each moves one more request of Area 0.0 (every twentieth
  // request lives there) before the one now first, on screen.
  const rounds = 7;
  const moved = Array.from(
    { length: rounds },
    (_, i) => `bench_req_${100 + 20 * i}`,
  );
  const timings: Timing[] = [];
  for (let i = 0; i < rounds; i++) {
    const first = i === 0 ? "bench_req_0" : moved[i - 1]!;
    timings.push(await moveOnce(page, moved[i]!, first));
  }
  const after = await eventually(async () => {
    const w = await saved();
    const done = moved.every((id) => {
      const r = w.requests.find((x) => x.id === id) as
        { sortKey?: string } | undefined;
      return r?.sortKey?.startsWith("n") === false;
    });
    return done ? w : undefined;
  }, 60_000);
  const rows = changedRows(before, after);
  const range = (f: (t: Timing) => number) => {
    const v = timings.map(f).sort((x, y) => x - y);
    return {
      min: v[0]!,
      median: v[Math.floor(v.length / 2)]!,
      max: v[v.length - 1]!,
    };
  };
  const show = (name: string, f: (t: Timing) => number) => {
    const r = range(f);
    const idle = range((t) => t.idle).median;
    report(name, r.median, idle, "ms", "median idle frame");
    console.log(
      `${name}: range over ${rounds} rounds ours/anchor = ${(r.min / idle).toFixed(3)} .. ${(r.max / idle).toFixed(3)}`,
    );
  };
  show("tree-10k-move-to-painted-frame", (t) => t.painted);
  show("tree-10k-move-own-task", (t) => t.dispatched);
  show("tree-10k-move-longest-task-after", (t) => t.longest);
  console.log(
    `tree-10k-move: stored rows changed by ${rounds} moves = ${rows} (goal ${rounds}, one each)`,
  );
  if (rows !== rounds)
    throw new Error(`${rounds} moves changed ${rows} stored rows`);
  await page.context().close();
}, 300_000);

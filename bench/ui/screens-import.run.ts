// The import dialog's preview of a generated 10 MiB collection in real
// Chromium against the test host: the longest main-thread stretch from the
// paste until the preview shows, against JSON.parse of the same text on the
// main thread (what a preview there would cost at the least). Goal: 50 ms.
//   cd ui && PELKAN_BUILD=../build npx vitest run --config vitest.bench.config.ts screens-import
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, test } from "vitest";
import { launchBrowser, openApp, removeDir, startHost, type TestHost } from "../../ui/e2e/harness";
import { bigCollection } from "./import-collection";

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

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)]!;
}

test("previewing a 10 MiB collection in the import dialog", async () => {
  const text = bigCollection();
  const { page } = await openApp(browser, host, { storage: { "pelkan-welcomed": "1" }, viewport: { width: 1400, height: 900 } });
  await page.getByRole("tree", { name: "Collections" }).getByRole("treeitem").first().waitFor();
  await page.evaluate((t) => void ((globalThis as unknown as { benchText: string }).benchText = t), text);

  const longest: number[] = [];
  const pastes: number[] = [];
  const previews: number[] = [];
  let first = 0;
  for (let round = 0; round < 6; round++) {
    await page.getByRole("button", { name: "Import", exact: true }).first().click();
    const dialog = page.getByRole("dialog", { name: "Import" });
    await dialog.waitFor();
    const figures = await page.evaluate(async () => {
      const g = globalThis as unknown as { benchText: string };
      const area = document.getElementById("import-paste") as HTMLTextAreaElement;
      // The paste itself, as the browser delivers it: the dialog takes the text
      // and schedules the preview.
      const clipboard = new DataTransfer();
      clipboard.setData("text/plain", g.benchText);
      area.focus();
      const pasteStart = performance.now();
      area.dispatchEvent(new ClipboardEvent("paste", { clipboardData: clipboard, bubbles: true, cancelable: true }));
      const paste = performance.now() - pasteStart;
      // From then on, until the preview shows: the longest wait of a task
      // queued behind whatever the main thread does (script, layout, paint),
      // sampled without pause through a message channel.
      const start = performance.now();
      let longest = 0;
      let done = false;
      const channel = new MessageChannel();
      let sent = performance.now();
      channel.port1.onmessage = () => {
        const now = performance.now();
        longest = Math.max(longest, now - sent);
        if (done) return;
        sent = now;
        channel.port2.postMessage(0);
      };
      channel.port2.postMessage(0);
      await new Promise<void>((finish) => {
        const shown = new MutationObserver(() => {
          if (!document.querySelector('[aria-label="Import preview"]')) return;
          shown.disconnect();
          finish();
        });
        shown.observe(document.body, { childList: true, subtree: true });
      });
      // One more frame, so the preview's own rendering is counted.
      await new Promise((frame) => requestAnimationFrame(() => setTimeout(frame, 0)));
      done = true;
      channel.port1.close();
      return { paste, longest, preview: performance.now() - start };
    });
    // The first round also starts the worker.
    if (round === 0) first = figures.longest;
    else {
      longest.push(figures.longest);
      pastes.push(figures.paste);
      previews.push(figures.preview);
    }
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "detached" });
  }

  const parse = await page.evaluate(() => {
    const g = globalThis as unknown as { benchText: string };
    const times: number[] = [];
    for (let i = 0; i < 5; i++) {
      const t = performance.now();
      JSON.parse(g.benchText);
      times.push(performance.now() - t);
    }
    return times.sort((a, b) => a - b)[2]!;
  });
  const ours = median(longest);
  console.log(`import preview longest main-thread stretch 10 MiB: ours/anchor = ${(ours / parse).toFixed(3)} (ours ${ours.toFixed(1)} ms, anchor JSON.parse on the main thread ${parse.toFixed(1)} ms; goal 50 ms)`);
  console.log(`  (worst of the rounds ${Math.max(...longest).toFixed(1)} ms; the first, which starts the worker, ${first.toFixed(1)} ms; the paste itself ${median(pastes).toFixed(1)} ms; until the preview showed ${median(previews).toFixed(1)} ms)`);
});

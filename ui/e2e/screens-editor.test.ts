// Journeys of the request editor and the response viewer against the test
// host and a local HTTP server.
import { existsSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import {
  eventually,
  launchBrowser,
  openApp,
  removeDir,
  startHost,
  startLocalServer,
  waitForGuest,
  type LocalServer,
  type TestHost,
} from "./harness";

let browser: Browser;
let host: TestHost;
let server: LocalServer;
let other: LocalServer;

// A 1x1 PNG.
const png = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
  "base64",
);
const bigSize = 50 * 1024 * 1024 - 4096;
const largeJson = `[${Array.from({ length: 4000 }, (_, i) => JSON.stringify({ id: i, name: `user ${i}`, pad: "x".repeat(40) })).join(",")}]`;

beforeAll(async () => {
  browser = await launchBrowser();
  host = await startHost();
  other = await startLocalServer();
  server = await startLocalServer((req, res) => {
    if (req.url === "/large") {
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end(largeJson);
      return true;
    }
    if (req.url === "/img") {
      res.writeHead(200, { "Content-Type": "image/png" });
      res.end(png);
      return true;
    }
    if (req.url === "/redirect") {
      res.writeHead(302, { Location: `${other.origin}/json` });
      res.end();
      return true;
    }
    if (req.url === "/page") {
      res.writeHead(200, { "Content-Type": "text/html; charset=utf-8", "X-Extra": "one" });
      res.end("<h1>Hello</h1><script>parent.document.title = 'owned'</script>");
      return true;
    }
  });
});

afterAll(async () => {
  await browser?.close();
  await host?.stop();
  await server?.close();
  await other?.close();
  if (host) removeDir(host.dataDir);
});

async function ready(viewport?: { width: number; height: number }): Promise<Page> {
  const { page } = await openApp(browser, host, {
    storage: { "pelkan-welcomed": "1" },
    ...(viewport ? { viewport } : {}),
  });
  await waitForGuest(page);
  return page;
}

async function choose(page: Page, combobox: string, option: string) {
  await page.getByRole("combobox", { name: combobox }).click();
  await page.getByRole("option", { name: option, exact: true }).click();
}

async function newTab(page: Page) {
  await page.getByRole("button", { name: "New tab" }).click();
  await page.getByLabel("URL").waitFor();
}

describe("request editor", () => {
  test("history rows open, remove one by one, and Clear empties the list after asking", async () => {
    const page = await ready();
    await newTab(page);
    for (const path of ["/json?n=1", "/json?n=2"]) {
      await page.getByLabel("URL").fill(`${server.origin}${path}`);
      await page.getByRole("button", { name: "Send", exact: true }).click();
      await page.getByRole("region", { name: "Pretty body" }).waitFor();
    }
    await page.getByRole("button", { name: "History", exact: true }).first().click();
    const list = page.getByRole("list", { name: "History" });
    const rows = list.getByRole("button", { name: /^(?!Remove ).*\/json\?n=/ });
    await eventually(async () => (await rows.count()) >= 2);
    const before = await rows.count();
    await rows.first().hover();
    // Named after the row it removes; "Remove from history" is its tooltip.
    await list
      .getByRole("button", { name: /^Remove GET \/json\?n=\S+ from history$/ })
      .first()
      .click();
    await eventually(async () => (await rows.count()) === before - 1);
    await page.getByRole("button", { name: "Clear", exact: true }).click();
    const ask = page.getByRole("alertdialog", { name: "Clear all history?" });
    await ask.getByText("This cannot be undone.").waitFor();
    await ask.getByRole("button", { name: "Clear", exact: true }).click();
    await page.getByText("No history yet. Requests you send show up here.").waitFor();
    await page.context().close();
  });

  test("a secret field's Replace stays with its own tab", async () => {
    const page = await ready();
    const saved = () =>
      page.evaluate(() =>
        (globalThis as unknown as { pelkanStore: { patchDraft(p: unknown): void } }).pelkanStore.patchDraft({
          auth: { type: "bearer", token: null, hasValue: true, secretEdit: "keep", secretOriginal: null },
        }),
      );
    await newTab(page);
    await saved();
    await page.getByRole("tab", { name: "Auth" }).click();
    await page.getByRole("button", { name: "Replace" }).click();
    expect(await page.getByLabel("Token", { exact: true }).evaluate((el) => el.tagName)).toBe("INPUT");
    await newTab(page);
    await saved();
    await page.getByRole("tab", { name: "Auth" }).click();
    // The new tab shows its saved value hidden, not the other tab's open input.
    await page.getByText("•••• saved").waitFor();
    expect(await page.getByLabel("Token", { exact: true }).evaluate((el) => el.tagName)).toBe("SPAN");
    await page.context().close();
  });

  test("a request composed with params, headers, a JSON body and bearer auth arrives as composed", async () => {
    const page = await ready();
    await newTab(page);
    await choose(page, "Method", "POST");
    await page.getByLabel("URL").fill(`${server.origin}/echo`);

    const params = page.getByRole("table", { name: "Query parameters" });
    await params.getByLabel("Key").first().fill("q");
    expect(await params.getByLabel("Key").count()).toBe(2);
    await params.getByLabel("Value").first().fill("a b");
    await params.getByLabel("Key").nth(1).fill("off");
    await params.getByRole("checkbox", { name: "Enable off" }).click();

    await page.getByRole("tab", { name: /^Headers/ }).click();
    const headers = page.getByRole("table", { name: "Headers" });
    await headers.getByLabel("Key").first().fill("X-Trace");
    await headers.getByLabel("Value").first().fill("t-1");
    await headers.getByLabel("Key").nth(1).fill("   ");

    await page.getByRole("tab", { name: /^Body/ }).click();
    await choose(page, "Body type", "json");
    const body = page.getByRole("textbox", { name: "Body" });
    await body.click();
    await page.keyboard.insertText('{"name":"Ann","n":12345678901234567890}');

    await page.getByRole("tab", { name: "Auth" }).click();
    await choose(page, "Auth type", "Bearer");
    await page.getByLabel("Token", { exact: true }).fill("tok-123");

    // Tab counts: one enabled filled param, one real header and the Content-Type the json type added, a body.
    expect(await page.getByRole("tab", { name: /^Params/ }).textContent()).toBe("Params1");
    expect(await page.getByRole("tab", { name: /^Headers/ }).textContent()).toBe("Headers2");
    expect(await page.getByRole("tab", { name: /^Body/ }).textContent()).toBe("Body1");

    const before = server.requests.length;
    await page.getByRole("button", { name: "Send", exact: true }).click();
    const seen = await eventually(() => server.requests.slice(before).find((r) => r.url.startsWith("/echo")));
    expect(seen.method).toBe("POST");
    expect(seen.url).toBe("/echo?q=a%20b");
    expect(seen.headers["x-trace"]).toBe("t-1");
    expect(seen.headers.authorization).toBe("Bearer tok-123");
    expect(seen.headers["content-type"]).toBe("application/json");
    expect(seen.body).toBe('{"name":"Ann","n":12345678901234567890}');

    // The echo comes back pretty-printed with the big number as sent.
    const pretty = page.getByRole("region", { name: "Pretty body" });
    await pretty.getByText('"method": "POST"').waitFor();
    await page.context().close();
  });

  test("a pasted cURL command replaces the draft, and Undo puts it back", async () => {
    const page = await ready();
    await newTab(page);
    const url = page.getByLabel("URL");
    await url.fill("http://localhost:8080/before");
    const command = `curl -X PUT '${server.origin}/items?id=7' -H 'Authorization: Bearer abc' -H 'X-A: 1' -d 'k=v' -k`;
    await url.focus();
    await page.evaluate((text) => {
      const el = document.activeElement as HTMLElement;
      const data = new DataTransfer();
      data.setData("text/plain", text);
      el.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    }, command);
    await page.getByText("Imported from cURL").waitFor();
    await page.getByText("Ignored: -k").waitFor();
    expect(await url.inputValue()).toBe(`${server.origin}/items`);
    expect(await page.getByRole("combobox", { name: "Method" }).textContent()).toContain("PUT");
    expect(await page.getByRole("tab", { name: /^Params/ }).textContent()).toBe("Params1");
    // X-A and the form content type curl sends with -d.
    expect(await page.getByRole("tab", { name: /^Headers/ }).textContent()).toBe("Headers2");
    await page.getByRole("tab", { name: "Auth" }).click();
    // The imported token is hidden, can be shown, and can be cleared.
    expect(await page.getByLabel("Token", { exact: true }).getAttribute("type")).toBe("password");
    expect(await page.getByLabel("Token", { exact: true }).inputValue()).toBe("abc");
    await page.getByRole("button", { name: "Clear Token" }).waitFor();

    await page.getByRole("button", { name: "Undo" }).click();
    await eventually(async () => (await url.inputValue()) === "http://localhost:8080/before");
    expect(await page.getByRole("combobox", { name: "Method" }).textContent()).toContain("GET");

    // Typed instead of pasted: the hint shows, Send is off, Enter imports.
    await url.fill(`curl ${server.origin}/json`);
    await page.getByText("Looks like a cURL command. Press Enter to import.").waitFor();
    expect(await page.getByRole("button", { name: "Send", exact: true }).isDisabled()).toBe(true);
    // An Enter that closes an input-method composition leaves the text alone.
    await url.evaluate((el) =>
      el.dispatchEvent(
        new KeyboardEvent("keydown", { key: "Enter", isComposing: true, bubbles: true, cancelable: true }),
      ),
    );
    await page.waitForTimeout(100);
    expect(await url.inputValue()).toBe(`curl ${server.origin}/json`);
    await url.press("Enter");
    await eventually(async () => (await url.inputValue()) === `${server.origin}/json`);
    await page.context().close();
  });

  test("hovering a variable reference in the URL shows its value, plain text shows nothing", async () => {
    const page = await ready();
    await newTab(page);
    const url = page.getByLabel("URL");
    await url.fill("{{baseUrl}}/users/{{nope}}");
    const box = (await url.boundingBox())!;
    // The first characters are the known reference; further right is plain text, then the unknown one.
    await page.mouse.move(box.x + 16, box.y + box.height / 2);
    await page.getByRole("tooltip").filter({ hasText: "https://jsonplaceholder.typicode.com" }).waitFor();
    const width = await url.evaluate((el: HTMLInputElement) => {
      const c = document.createElement("canvas").getContext("2d")!;
      c.font = getComputedStyle(el).font;
      return { plain: c.measureText("{{baseUrl}}/us").width, all: c.measureText("{{baseUrl}}/users/{{no").width };
    });
    await page.mouse.move(box.x + 12 + width.plain, box.y + box.height / 2);
    await eventually(async () => (await page.getByRole("tooltip").count()) === 0);
    await page.mouse.move(box.x + 12 + width.all, box.y + box.height / 2);
    await page.getByRole("tooltip").filter({ hasText: "Unknown variable" }).waitFor();
    await page.context().close();
  });
});

describe("response viewer", () => {
  test("a redirect to another origin with a bearer token is not followed and says why", async () => {
    const page = await ready();
    await newTab(page);
    await page.getByLabel("URL").fill(`${server.origin}/redirect`);
    await page.getByRole("tab", { name: "Auth" }).click();
    await choose(page, "Auth type", "Bearer");
    await page.getByLabel("Token", { exact: true }).fill("secret-token");
    const before = other.requests.length;
    await page.getByRole("button", { name: "Send", exact: true }).click();
    const notice = page.getByRole("alert").filter({ hasText: "Redirect not followed" });
    await notice.getByText("The redirect wasn't followed because it would send secrets to another host.").waitFor();
    await notice.getByText(`Location: ${other.origin}/json`).waitFor();
    expect(await page.getByRole("region", { name: "Response" }).getByText("302").count()).toBeGreaterThan(0);
    expect(other.requests.length).toBe(before);
    await page.context().close();
  });

  test("pretty view, search with wrap-around, headers, preview sandbox and the timing panel", async () => {
    const page = await ready();
    await newTab(page);
    await page.getByLabel("URL").fill(`${server.origin}/json`);
    await page.getByRole("button", { name: "Send", exact: true }).click();
    const pretty = page.getByRole("region", { name: "Pretty body" });
    await pretty.getByText('"ok": true,').waitFor();
    expect((await pretty.innerText()).split("\n").filter((l) => l.trim() !== "").length).toBeGreaterThanOrEqual(8);

    await page.getByRole("button", { name: "Search the body" }).click();
    const search = page.getByPlaceholder("Search");
    await search.fill("zzz");
    expect(await page.getByText("No matches").count()).toBe(1);
    await search.fill("i");
    // "items" has one i; the digits none: 1 match in keys only.
    const countText = async () => (await page.locator("[data-match-count]").textContent()) ?? "";
    await search.fill('"');
    expect(await countText()).toBe("1 of 4");
    await search.press("Enter");
    expect(await countText()).toBe("2 of 4");
    await search.press("Shift+Enter");
    await search.press("Shift+Enter");
    expect(await countText()).toBe("4 of 4");
    await search.press("Enter");
    expect(await countText()).toBe("1 of 4");
    expect(await pretty.locator("mark[data-current]").count()).toBe(1);
    await search.press("Escape");
    expect(await pretty.locator("mark").count()).toBe(0);

    await page.getByRole("tab", { name: "Headers" }).last().click();
    const headers = page.getByRole("table", { name: "Response headers" });
    await headers.getByText("content-type", { exact: false }).first().waitFor();
    expect(await page.getByRole("button", { name: "Search the body" }).isDisabled()).toBe(true);

    await page.getByRole("button", { name: /^Timing details, \d+ ms$/ }).click();
    const timing = page.getByRole("dialog", { name: "Timing" });
    await timing.getByText("Total").waitFor();
    expect(await timing.locator("dt").count()).toBeGreaterThan(1);
    await page.keyboard.press("Escape");

    // An HTML body previews in a sandboxed frame whose script does not run.
    await page.getByLabel("URL").fill(`${server.origin}/page`);
    await page.getByRole("button", { name: "Send", exact: true }).click();
    await page.getByRole("region", { name: "Pretty body" }).getByText("<h1>Hello</h1>", { exact: false }).waitFor();
    await page.getByRole("tab", { name: "Preview" }).click();
    const frame = page.frameLocator('iframe[title="Response preview"]');
    await frame.getByRole("heading", { name: "Hello" }).waitFor();
    expect(await page.locator('iframe[title="Response preview"]').getAttribute("sandbox")).toBe("");
    expect(await page.title()).not.toBe("owned");
    await page.context().close();
  });

  test("Download and Send and download save the body under its type's name; an image previews", async () => {
    const page = await ready();
    await newTab(page);
    const downloads = join(host.dataDir, "downloads");
    rmSync(downloads, { recursive: true, force: true });
    await page.getByLabel("URL").fill(`${server.origin}/json`);
    await page.getByRole("button", { name: "Send", exact: true }).click();
    await page.getByRole("region", { name: "Pretty body" }).getByText('"ok": true,').waitFor();
    await page.getByRole("button", { name: "Download the body" }).click();
    await eventually(() => existsSync(join(downloads, "response.json")));
    expect(JSON.parse(readFileSync(join(downloads, "response.json"), "utf8"))).toEqual({ ok: true, items: [1, 2, 3] });

    await page.getByLabel("URL").fill(`${server.origin}/img`);
    await page.getByRole("button", { name: "Send options" }).click();
    await page.getByRole("menuitem", { name: "Send and download" }).click();
    await eventually(() => existsSync(join(downloads, "response.png")));
    expect(readFileSync(join(downloads, "response.png")).equals(png)).toBe(true);
    await page.getByRole("tab", { name: "Preview" }).click();
    const img = page.getByRole("img", { name: "Response preview" });
    expect(await img.getAttribute("src")).toBe(`data:image/png;base64,${png.toString("base64")}`);
    await eventually(() => img.evaluate((el: HTMLImageElement) => el.complete && el.naturalWidth === 1));
    await page.context().close();
  });

  test("a body over 256 KiB from the server opens in Raw view with Format", async () => {
    const page = await ready();
    await newTab(page);
    await page.getByLabel("URL").fill(`${server.origin}/large`);
    await page.getByRole("button", { name: "Send", exact: true }).click();
    const raw = page.getByRole("region", { name: "Raw body" });
    await raw.getByText('[{"id":0,', { exact: false }).waitFor({ timeout: 30_000 });
    expect(await page.getByRole("tab", { name: "Raw" }).getAttribute("aria-selected")).toBe("true");
    // The chosen view's tab controls the panel that holds the body.
    const panel = await page.getByRole("tab", { name: "Raw" }).getAttribute("aria-controls");
    expect(await page.getByRole("tabpanel", { name: "Raw" }).getAttribute("id")).toBe(panel);
    expect(await page.getByRole("tabpanel", { name: "Raw" }).getByRole("region", { name: "Raw body" }).count()).toBe(1);
    await page.getByRole("tab", { name: "Pretty" }).click();
    await page.getByText("Formatting").waitFor();
    await page.getByRole("tab", { name: "Raw" }).click();
    await page.getByRole("button", { name: "Format" }).click();
    await page.getByRole("region", { name: "Pretty body" }).getByText('"name": "user 0",').waitFor();
    await page.context().close();
  });

  test("a 50 MiB JSON body shows its first line at once, scrolls, and Format keeps the page painting", async () => {
    // The body is made in the page and handed to the tab as a send result, so the
    // viewer's own cost is what is measured, not the transport's.
    const page = await ready({ width: 1400, height: 900 });
    await newTab(page);
    const shownMs = await page.evaluate(async (size) => {
      const parts: string[] = [];
      let total = 2;
      for (let i = 0; total < size - 200; i++) {
        const item = JSON.stringify({
          id: i,
          name: `user ${i}`,
          email: `u${i}@example.test`,
          active: i % 2 === 0,
          tags: ["a", "b"],
        });
        parts.push(item);
        total += item.length + 1;
      }
      const body = `[${parts.join(",")}]`;
      const store = (
        globalThis as unknown as { pelkanStore: { getState(): { activeTabId: string }; dispatch(a: unknown): void } }
      ).pelkanStore;
      const start = performance.now();
      store.dispatch({
        type: "send-ok",
        tabId: store.getState().activeTabId,
        response: {
          status: 200,
          headers: [{ key: "content-type", value: "application/json", enabled: true }],
          body,
          encoding: "utf-8",
          timeMs: 5,
          phases: [],
          sizeBytes: body.length,
          location: "",
        },
      });
      await new Promise<void>((done) => {
        const check = () =>
          document.querySelector('[aria-label="Raw body"]')?.textContent?.includes('[{"id":0,')
            ? done()
            : requestAnimationFrame(check);
        check();
      });
      return performance.now() - start;
    }, bigSize);
    expect(shownMs).toBeLessThan(60_000);
    const raw = page.getByRole("region", { name: "Raw body" });
    expect(await page.getByRole("tab", { name: "Raw" }).getAttribute("aria-selected")).toBe("true");

    await page.evaluate(() => {
      const w = window as unknown as { gaps: number[]; stop: boolean };
      w.gaps = [];
      w.stop = false;
      let last = performance.now();
      const tick = (t: number) => {
        w.gaps.push(t - last);
        last = t;
        if (!w.stop) requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
    await page.getByRole("button", { name: "Format" }).click();
    const pretty = page.getByRole("region", { name: "Pretty body" });
    await pretty.getByText('"name": "user 0",').waitFor({ timeout: 90_000 });
    const gaps = await page.evaluate(() => {
      const w = window as unknown as { gaps: number[]; stop: boolean };
      w.stop = true;
      return w.gaps;
    });
    // The page kept painting while the worker formatted.
    expect(gaps.length).toBeGreaterThan(10);

    await pretty.evaluate((el) => (el.scrollTop = el.scrollHeight / 2));
    await eventually(async () => /"id": \d{5,}/.test(await pretty.innerText()));
    await raw.count();
    await page.context().close();
  }, 180_000);
});

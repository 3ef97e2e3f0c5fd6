// The "Code" dialog in the real interface: opened from the request editor's
// "More" menu on the active tab's request, one tab per language, Copy.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { eventually, launchBrowser, openApp, removeDir, startHost, waitForGuest, type TestHost } from "./harness";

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

async function ready(): Promise<Page> {
  const { page, context } = await openApp(browser, host, { storage: { "pelkan-welcomed": "1" } });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: host.origin });
  await waitForGuest(page);
  return page;
}

async function newTab(page: Page, url: string) {
  await page.getByRole("button", { name: "New tab" }).click();
  await page.getByLabel("URL").fill(url);
}

async function openCode(page: Page) {
  await page.getByRole("button", { name: "More" }).click();
  await page.getByRole("menuitem", { name: "Code" }).click();
  return page.getByRole("dialog", { name: "Code" });
}

describe("code dialog", () => {
  test("More, Code shows the active tab's request in each language, and Copy copies the shown text", async () => {
    const page = await ready();
    await newTab(page, "http://127.0.0.1:9/first");
    await newTab(page, "http://127.0.0.1:9/second?q=a b");
    await page.getByRole("tab", { name: /^Headers/ }).click();
    const headers = page.getByRole("table", { name: "Headers" });
    await headers.getByLabel("Key").first().fill("X-Trace");
    await headers.getByLabel("Value").first().fill("it's");

    const dialog = await openCode(page);
    await dialog.getByText("Secret values are shown as placeholders.").waitFor();
    const languages = dialog.getByRole("tablist", { name: "Languages" });
    expect(await languages.getByRole("tab").allTextContents()).toEqual(["cURL", "fetch", "axios", "Python"]);
    expect(await languages.getByRole("tab", { name: "cURL" }).getAttribute("aria-selected")).toBe("true");

    const expected: [string, string][] = [
      ["cURL", "curl -X GET 'http://127.0.0.1:9/second?q=a%20b' \\\n  -H 'X-Trace: it'\\''s'"],
      [
        "fetch",
        'await fetch("http://127.0.0.1:9/second?q=a%20b", {\n  method: "GET",\n  headers: { "X-Trace": "it\'s" }\n});',
      ],
      [
        "axios",
        'await axios({\n  method: "get",\n  url: "http://127.0.0.1:9/second?q=a%20b",\n  headers: { "X-Trace": "it\'s" }\n});',
      ],
      [
        "Python",
        'import requests\n\nrequests.request(\n    "GET",\n    "http://127.0.0.1:9/second?q=a%20b",\n    headers={"X-Trace": "it\'s"}\n)',
      ],
    ];
    for (const [label, text] of expected) {
      await languages.getByRole("tab", { name: label }).click();
      const code = dialog.getByLabel(`${label} code`);
      expect(await code.textContent(), label).toBe(text);
      expect(await code.isVisible()).toBe(true);
    }

    // Python is shown: Copy takes that text.
    const copy = dialog.getByRole("button", { name: "Copy" });
    await copy.click();
    await dialog.getByRole("button", { name: "Copied" }).waitFor();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(expected[3]![1]);
    // The label goes back by itself.
    await dialog.getByRole("button", { name: "Copy" }).waitFor();

    await page.keyboard.press("Escape");
    await eventually(async () => (await page.getByRole("dialog").count()) === 0);

    // Another tab, another request; the dialog opens on cURL again.
    await page
      .getByRole("tablist", { name: "Open tabs" })
      .getByRole("tab", { name: /Untitled/ })
      .first()
      .click();
    await eventually(async () => (await page.getByLabel("URL").inputValue()) === "http://127.0.0.1:9/first");
    const again = await openCode(page);
    expect(await again.getByLabel("cURL code").textContent()).toBe("curl -X GET 'http://127.0.0.1:9/first'");
    await page.keyboard.press("Escape");
    await eventually(async () => (await page.getByRole("dialog").count()) === 0);

    // The sample request's {{baseUrl}} is filled from the active environment.
    await page
      .getByRole("tablist", { name: "Open tabs" })
      .getByRole("tab", { name: /List users/ })
      .click();
    await eventually(async () => (await page.getByLabel("URL").inputValue()) === "{{baseUrl}}/users");
    const sample = await openCode(page);
    expect(await sample.getByLabel("cURL code").textContent()).toMatch(/^curl -X GET 'https:\/\/[^{}' ]+\/users'$/);
    await page.context().close();
  });
});

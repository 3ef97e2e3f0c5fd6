// Journeys of the import: a chosen file and a pasted command previewed and
// imported, the new collection in the tree and after a restart, its secrets
// sealed in the database, and a dialog closed mid-preview that reopens empty.
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { HostPool, eventually, launchBrowser, openApp, pageCall, type TestHost } from "./harness";

const fixtures = join(import.meta.dirname, "../src/features/import/fixtures");

let browser: Browser;
const pool = new HostPool();

beforeAll(async () => {
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await pool.stopAll();
});

const host = () => pool.start();

async function ready(h: TestHost): Promise<{ page: Page; errors: string[] }> {
  const { page, errors } = await openApp(browser, h, { storage: { "pelkan-welcomed": "1" } });
  await page.getByRole("tree", { name: "Collections" }).getByRole("treeitem").first().waitFor();
  return { page, errors };
}

async function openImport(page: Page) {
  await page.getByRole("button", { name: "Import", exact: true }).first().click();
  const dialog = page.getByRole("dialog", { name: "Import" });
  await dialog.waitFor();
  return dialog;
}

const treeNames = (page: Page) =>
  page
    .getByRole("tree", { name: "Collections" })
    .getByRole("treeitem")
    .evaluateAll((items) => items.map((i) => i.getAttribute("aria-label")));

interface Stored {
  collections: { name: string }[];
  requests: { name: string }[];
}

const PETSTORE_TREE = [
  "Petstore",
  "Pets",
  "List pets",
  "Get pet by id",
  "Add pet",
  "Upload photo",
  "Admin",
  "Delete pet",
  "Store",
  "Place order",
  "Inventory (public)",
  "Health",
];

describe("import", () => {
  test("a chosen file is previewed, imported into the tree with its folders in order, and back after a restart with its secrets sealed", async () => {
    let h = await host();
    let { page, errors } = await ready(h);
    const dialog = await openImport(page);
    await dialog.getByTestId("import-file-input").setInputFiles(join(fixtures, "petstore.v21.json"));
    const preview = dialog.getByRole("region", { name: "Import preview" });
    await preview.waitFor();
    expect(await preview.innerText()).toContain("Postman collection");
    expect(await preview.innerText()).toContain("8 requests, 3 folders, 2 variables in Petstore");
    expect(await preview.innerText()).toContain(
      "Secrets are encrypted and not shown here: List pets, Get pet by id, Add pet, Upload photo, Delete pet, Place order, Health.",
    );
    expect(await dialog.getByRole("list", { name: "Import failures" }).getByRole("listitem").allInnerTexts()).toEqual([
      "Petstore pre-request script: scripts are not imported",
      "List pets test script: scripts are not imported",
      "Add pet pre-request script: scripts are not imported",
      "Upload photo: file fields are not imported",
    ]);
    expect(await dialog.getByText("petstore.v21.json").count()).toBe(1);
    // The preview ran on the worker started from its own script.
    expect(
      await page.evaluate(() =>
        performance.getEntriesByType("resource").some((e) => e.name.includes("preview.worker")),
      ),
    ).toBe(true);

    await dialog.getByRole("button", { name: "Import", exact: true }).click();
    await dialog.getByText("Imported 14 of 18.").waitFor();
    await dialog.getByRole("button", { name: "Done" }).click();
    await dialog.waitFor({ state: "detached" });
    await eventually(async () => {
      const names = await treeNames(page);
      return JSON.stringify(names.slice(names.indexOf("Petstore"))) === JSON.stringify(PETSTORE_TREE);
    });
    await eventually(async () =>
      (await pageCall<Stored>(page, "Load", [false])).requests.some((r) => r.name === "Health"),
    );
    expect(errors).toEqual([]);
    await page.context().close();

    h = await pool.restart(h);
    const files = readdirSync(h.dataDir).filter((f) => f.startsWith("workspace.db"));
    const bytes = Buffer.concat(files.map((f) => readFileSync(join(h.dataDir, f))));
    expect(bytes.includes("Upload photo")).toBe(true);
    for (const secret of ["hunter2", "pets-key-123"]) expect(bytes.includes(secret), secret).toBe(false);

    ({ page, errors } = await ready(h));
    await eventually(async () => {
      const names = await treeNames(page);
      return JSON.stringify(names.slice(names.indexOf("Petstore"))) === JSON.stringify(PETSTORE_TREE);
    });
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test("a bearer token and a secret variable from a pasted collection are not in clear text in workspace.db", async () => {
    let h = await host();
    const { page } = await ready(h);
    const dialog = await openImport(page);
    await dialog.getByLabel("Paste").fill(readFileSync(join(fixtures, "platform.v21.json"), "utf8"));
    await dialog
      .getByRole("region", { name: "Import preview" })
      .getByText("5 requests, 1 folder, 2 variables in Platform")
      .waitFor();
    await dialog.getByRole("button", { name: "Import", exact: true }).click();
    await dialog.getByText(/^Imported \d+ of \d+\.$/).waitFor();
    await eventually(async () =>
      (await pageCall<Stored>(page, "Load", [false])).collections.some((c) => c.name === "Platform"),
    );
    await page.context().close();
    h = await pool.restart(h);
    const files = readdirSync(h.dataDir).filter((f) => f.startsWith("workspace.db"));
    const bytes = Buffer.concat(files.map((f) => readFileSync(join(h.dataDir, f))));
    expect(bytes.includes("Local echo")).toBe(true);
    for (const secret of ["graph-token-5521", "oat_9c1d2e3f4a5b6c7d", "sk_live_0a9b8c"])
      expect(bytes.includes(secret), secret).toBe(false);
  });

  test("a pasted cURL command is previewed with what it loses and imported", async () => {
    const { page, errors } = await ready(await host());
    const dialog = await openImport(page);
    await dialog
      .getByLabel("Paste")
      .fill("curl -X POST -d @body.json -H 'Authorization: Bearer t0k' http://localhost:3000/x");
    const preview = dialog.getByRole("region", { name: "Import preview" });
    await preview.getByText("1 request in Imported cURL").waitFor();
    expect(await preview.innerText()).toContain("cURL");
    expect(await preview.innerText()).toContain("Secrets are encrypted and not shown here: localhost:3000.");
    expect(await preview.innerText()).toContain("localhost:3000: file reads are not imported");
    await dialog.getByRole("button", { name: "Import", exact: true }).click();
    await dialog.getByText("Imported 2 of 3.").waitFor();
    expect(await dialog.getByRole("list", { name: "Import failures" }).innerText()).toContain(
      "file reads are not imported",
    );
    await dialog.getByRole("button", { name: "Done" }).click();
    await page.getByRole("tree", { name: "Collections" }).getByRole("treeitem", { name: "localhost:3000" }).waitFor();
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test("closing the dialog while a large preview runs leaves nothing behind on reopening", async () => {
    const { page, errors } = await ready(await host());
    const item = (i: number) => ({
      name: `Request ${i}`,
      request: { method: "POST", url: `http://h/${i}`, body: { mode: "raw", raw: "x".repeat(4000) } },
    });
    const big = JSON.stringify({
      info: { name: "Big", schema: "https://schema.getpostman.com/json/collection/v2.1.0/collection.json" },
      item: Array.from({ length: 2000 }, (_, i) => item(i)),
    });
    let dialog = await openImport(page);
    // Cancel is pressed from inside the page the moment "Checking this
    // import…" shows, so the close always lands while the preview runs. A
    // wait from outside polls every half second and can miss a line that a
    // fast preview shows for less; a press after it could come too late.
    await dialog.evaluate((root) => {
      const seen = new Promise((done) => {
        const watch = new MutationObserver(() => {
          const lines = [...root.querySelectorAll('[role="status"]')].map((e) => e.textContent?.trim());
          if (!lines.includes("Checking this import…")) return;
          watch.disconnect();
          const cancel = [...root.querySelectorAll("button")].find((b) => b.textContent?.trim() === "Cancel");
          done({
            longNote: root.textContent?.includes("This text is long: only its beginning is shown.") ?? false,
            shownLength: root.querySelector("textarea")?.value.length ?? 0,
            preview: root.querySelector('[aria-label="Import preview"]') !== null,
            cancelled: cancel !== undefined,
          });
          cancel?.click();
        });
        watch.observe(root, { subtree: true, childList: true, characterData: true });
      });
      (globalThis as unknown as { atCancel: Promise<unknown> }).atCancel = seen;
    });
    // Pasted as the browser delivers it: a text this long stays out of the field.
    await dialog.getByLabel("Paste").evaluate((area, text) => {
      const clipboard = new DataTransfer();
      clipboard.setData("text/plain", text);
      area.dispatchEvent(new ClipboardEvent("paste", { clipboardData: clipboard, bubbles: true, cancelable: true }));
    }, big);
    expect(await page.evaluate(() => (globalThis as unknown as { atCancel: Promise<unknown> }).atCancel)).toEqual({
      longNote: true,
      shownLength: 2001,
      preview: false,
      cancelled: true,
    });
    await dialog.waitFor({ state: "detached" });

    dialog = await openImport(page);
    expect(await dialog.getByLabel("Paste").inputValue()).toBe("");
    // A newer preview comes back alone: the abandoned one never shows.
    await dialog.getByLabel("Paste").fill("curl http://small.test/");
    await dialog.getByRole("region", { name: "Import preview" }).getByText("1 request in Imported cURL").waitFor();
    expect(await dialog.getByText(/in Big/).count()).toBe(0);
    expect(await dialog.getByRole("alert").count()).toBe(0);
    expect(
      await page.evaluate(() =>
        (globalThis as unknown as { pelkanStore: { getState(): { collections: { name: string }[] } } }).pelkanStore
          .getState()
          .collections.map((c) => c.name),
      ),
    ).not.toContain("Big");
    expect(errors).toEqual([]);
    await page.context().close();
  });
});

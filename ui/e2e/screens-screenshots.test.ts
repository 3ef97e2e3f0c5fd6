// Writes the README screenshots (docs/*.png) when PELKAN_SCREENSHOTS is set.
import { resolve } from "node:path";
import type { Page } from "playwright-core";
import { expect, test } from "vitest";
import { launchBrowser, openApp, removeDir, startHost, startLocalServer } from "./harness";

const docs = resolve(import.meta.dirname, "../../docs");

test.skipIf(!process.env.PELKAN_SCREENSHOTS)("README screenshots of the wide and narrow layouts, light and dark", async () => {
  const browser = await launchBrowser();
  const host = await startHost();
  const server = await startLocalServer((req, res) => {
    if (!req.url.startsWith("/api/users")) return false;
    res.writeHead(200, { "Content-Type": "application/json; charset=utf-8", "X-Request-Id": "7f3a" });
    res.end(JSON.stringify({ users: [{ id: 1, name: "Ann Lee", email: "ann@example.test", roles: ["admin", "editor"] }, { id: 2, name: "Bo Chen", email: "bo@example.test", roles: [] }], page: 1, total: 2 }));
    return true;
  });
  try {
    const shoot = async (name: string, viewport: { width: number; height: number }, theme: string, setup: (p: Page) => Promise<void>) => {
      const { page, context } = await openApp(browser, host, { viewport, storage: { "pelkan-welcomed": "1", "pelkan-appearance": theme } });
      await page.waitForFunction(() => (globalThis as { pelkanStore?: { getState(): { guest: boolean } } }).pelkanStore?.getState().guest);
      await page.getByRole("tab", { name: /List users/ }).waitFor();
      await setup(page);
      await page.waitForTimeout(400);
      await page.screenshot({ path: resolve(docs, name) });
      await context.close();
    };
    const compose = async (page: Page) => {
      await page.evaluate((origin) => {
        const store = (globalThis as unknown as { pelkanStore: { patchDraft(p: unknown): void; createEnvironment(n: string): void; setVariables(v: unknown): void } }).pelkanStore;
        store.createEnvironment("Local dev");
        store.setVariables([{ key: "base", value: origin, enabled: true, secret: false, hasValue: false }, { key: "token", value: "t0k3n", enabled: true, secret: true, hasValue: false, secretEdit: "set", secretOriginal: null }]);
        store.patchDraft({ url: "{{base}}/api/users", params: [{ key: "page", value: "1", enabled: true }], headers: [{ key: "Accept", value: "application/json", enabled: true }], auth: { type: "bearer", token: "{{token}}", hasValue: false, secretEdit: "set", secretOriginal: null } });
      }, server.origin);
      await page.getByRole("button", { name: "Send", exact: true }).click();
      await page.getByRole("region", { name: "Pretty body" }).getByText('"users": [').waitFor();
    };
    await shoot("screenshot-wide.png", { width: 1440, height: 860 }, "light", compose);
    await shoot("screenshot-wide-dark.png", { width: 1440, height: 860 }, "dark", compose);
    await shoot("screenshot-narrow.png", { width: 420, height: 860 }, "light", async (page) => {
      await compose(page);
      await page.getByRole("navigation", { name: "Panes" }).getByRole("button", { name: "Response" }).click();
    });
    expect(true).toBe(true);
  } finally {
    await browser.close();
    await host.stop();
    await server.close();
    removeDir(host.dataDir);
  }
});

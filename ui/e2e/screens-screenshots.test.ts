// Writes the README screenshots (docs/*.png) when PELKAN_SCREENSHOTS is set.
import { mkdirSync, statSync } from "node:fs";
import { resolve } from "node:path";
import type { Page } from "playwright-core";
import { expect, test } from "vitest";
import { launchBrowser, openApp, removeDir, startHost, startLocalServer, waitForGuest } from "./harness";

const docs = resolve(import.meta.dirname, "../../docs");
// Further screens for a person to look over, written only when this names a folder.
const reviewDir = process.env.PELKAN_SCREENSHOTS_REVIEW;

test.skipIf(!process.env.PELKAN_SCREENSHOTS)(
  "README screenshots of the wide and narrow layouts, light and dark",
  async () => {
    const browser = await launchBrowser();
    const host = await startHost();
    const server = await startLocalServer((req, res) => {
      if (!req.url.startsWith("/api/users")) return false;
      res.writeHead(200, { "Content-Type": "application/json; charset=utf-8", "X-Request-Id": "7f3a" });
      res.end(
        JSON.stringify({
          users: [
            { id: 1, name: "Ann Lee", email: "ann@example.test", roles: ["admin", "editor"] },
            { id: 2, name: "Bo Chen", email: "bo@example.test", roles: [] },
          ],
          page: 1,
          total: 2,
        }),
      );
      return true;
    });
    try {
      const started = Date.now();
      const shoot = async (
        name: string,
        viewport: { width: number; height: number },
        theme: string,
        setup: (p: Page) => Promise<void>,
        dir = docs,
      ) => {
        const { page, context } = await openApp(browser, host, {
          viewport,
          storage: { "pelkan-welcomed": "1", "pelkan-appearance": theme },
        });
        await waitForGuest(page);
        await page.getByRole("tab", { name: /List users/ }).waitFor();
        await page.evaluate(() => document.fonts.ready);
        await setup(page);
        await page.waitForTimeout(400);
        await page.screenshot({ path: resolve(dir, name) });
        await context.close();
      };
      const compose = async (page: Page) => {
        await page.evaluate((origin) => {
          const store = (
            globalThis as unknown as {
              pelkanStore: {
                patchDraft(p: unknown): void;
                createEnvironment(n: string): void;
                setVariables(v: unknown): void;
              };
            }
          ).pelkanStore;
          store.createEnvironment("Local dev");
          store.setVariables([
            { key: "base", value: origin, enabled: true, secret: false, hasValue: false },
            {
              key: "token",
              value: "t0k3n",
              enabled: true,
              secret: true,
              hasValue: false,
              secretEdit: "set",
              secretOriginal: null,
            },
          ]);
          store.patchDraft({
            url: "{{base}}/api/users",
            params: [{ key: "page", value: "1", enabled: true }],
            headers: [{ key: "Accept", value: "application/json", enabled: true }],
            auth: { type: "bearer", token: "{{token}}", hasValue: false, secretEdit: "set", secretOriginal: null },
          });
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
      for (const name of ["screenshot-wide.png", "screenshot-wide-dark.png", "screenshot-narrow.png"]) {
        const file = statSync(resolve(docs, name));
        expect(file.mtimeMs).toBeGreaterThanOrEqual(started - 1000);
        expect(file.size).toBeGreaterThan(10_000);
      }
      if (reviewDir) {
        mkdirSync(reviewDir, { recursive: true });
        const shots: [string, { width: number; height: number }, string, (p: Page) => Promise<void>][] = [
          [
            "search.png",
            { width: 1280, height: 760 },
            "light",
            async (p) => {
              await compose(p);
              await p.getByRole("button", { name: "Search the body" }).click();
              await p.getByPlaceholder("Search").fill("name");
              await p.keyboard.press("Enter");
            },
          ],
          [
            "timing-dark.png",
            { width: 1280, height: 760 },
            "dark",
            async (p) => {
              await compose(p);
              await p.getByRole("button", { name: /^Timing details/ }).click();
            },
          ],
          [
            "headers.png",
            { width: 1280, height: 760 },
            "light",
            async (p) => {
              await compose(p);
              await p.getByRole("tab", { name: "Headers", exact: true }).last().click();
              await p.getByRole("tab", { name: "Auth" }).click();
            },
          ],
          [
            "url-tip-dark.png",
            { width: 1280, height: 760 },
            "dark",
            async (p) => {
              await p.evaluate(() =>
                (globalThis as unknown as { pelkanStore: { patchDraft(x: unknown): void } }).pelkanStore.patchDraft({
                  url: "{{nowhere}}/x",
                }),
              );
              const box = await p.getByLabel("URL").boundingBox();
              if (box) await p.mouse.move(box.x + 30, box.y + box.height / 2);
            },
          ],
          [
            "curl-hint.png",
            { width: 1280, height: 760 },
            "light",
            async (p) => {
              await p.getByLabel("URL").fill("curl -X POST http://localhost:1/x");
            },
          ],
          [
            "environment.png",
            { width: 1280, height: 760 },
            "light",
            async (p) => {
              await compose(p);
              await p.getByRole("button", { name: "Environments" }).first().click();
            },
          ],
          [
            "environment-dark.png",
            { width: 1280, height: 760 },
            "dark",
            async (p) => {
              await compose(p);
              await p.getByRole("button", { name: "Environments" }).first().click();
            },
          ],
          [
            "new-item.png",
            { width: 1280, height: 760 },
            "light",
            async (p) => {
              await p.getByRole("button", { name: "New", exact: true }).first().click();
            },
          ],
          [
            "palette-dark.png",
            { width: 1280, height: 760 },
            "dark",
            async (p) => {
              await p.keyboard.press("Control+k");
            },
          ],
          [
            "shortcuts.png",
            { width: 1280, height: 760 },
            "light",
            async (p) => {
              await p.keyboard.press("?");
            },
          ],
          [
            "settings-dark.png",
            { width: 1280, height: 760 },
            "dark",
            async (p) => {
              await p.getByRole("button", { name: "Settings" }).first().click();
            },
          ],
          [
            "history.png",
            { width: 1280, height: 760 },
            "light",
            async (p) => {
              await compose(p);
              await p.getByRole("button", { name: "History" }).first().click();
            },
          ],
          [
            "tab-menu.png",
            { width: 1280, height: 760 },
            "light",
            async (p) => {
              await p.getByRole("button", { name: "Tab actions" }).click();
            },
          ],
          [
            "narrow-collections.png",
            { width: 420, height: 760 },
            "dark",
            async (p) => {
              await p.getByRole("navigation", { name: "Panes" }).getByRole("button", { name: "Collections" }).click();
            },
          ],
          [
            "narrow-request.png",
            { width: 420, height: 760 },
            "light",
            async (p) => {
              await compose(p);
              await p.getByRole("navigation", { name: "Panes" }).getByRole("button", { name: "Request" }).click();
            },
          ],
        ];
        for (const [name, viewport, theme, setup] of shots) await shoot(name, viewport, theme, setup, reviewDir);
        expect(statSync(resolve(reviewDir, shots[0]![0])).size).toBeGreaterThan(10_000);
      }
    } finally {
      await browser.close();
      await host.stop();
      await server.close();
      removeDir(host.dataDir);
    }
  },
);

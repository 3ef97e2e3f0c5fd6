// Journeys of the workspace itself: first start, a send recorded in the
// history, a restart that brings everything back, and locked secrets.
import { copyFileSync } from "node:fs";
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import {
  HostPool,
  eventually,
  launchBrowser,
  openApp,
  pageCall,
  startLocalServer,
  waitForGuest,
  type LocalServer,
} from "./harness";

interface StoredWorkspace {
  collections: { id: string; name: string }[];
  requests: { id: string; name: string }[];
  environments: { id: string; name: string; variables: { key: string; value: string | null; secret?: boolean }[] }[];
  history: { id: string; status: number; requestId?: string; snapshot: { url: string } }[];
  tabs: { id: string; name: string; requestId?: string; draft: { url: string; auth: Record<string, unknown> } }[];
  meta: { samplesSeeded?: boolean; activeTabId?: string | null; environmentId?: string } | null;
}

// The state as the running page holds it (the store the test host exposes).
function pageState<T>(page: Page, pick: string): Promise<T> {
  return page.evaluate((expr) => {
    const store = (globalThis as unknown as { pelkanStore: { getState(): unknown } }).pelkanStore;
    return new Function("s", `return (${expr});`)(store.getState());
  }, pick) as Promise<T>;
}

function storeCall(page: Page, op: string, ...args: unknown[]): Promise<void> {
  return page.evaluate(
    ({ op, args }) => {
      const store = (globalThis as unknown as { pelkanStore: Record<string, (...a: unknown[]) => unknown> })
        .pelkanStore;
      void store[op]!(...args);
    },
    { op, args },
  );
}

const welcomed = { "pelkan-welcomed": "1" };

let browser: Browser;
let server: LocalServer;
const pool = new HostPool();
const host = () => pool.start();

beforeAll(async () => {
  browser = await launchBrowser();
  server = await startLocalServer();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  await pool.stopAll();
});

describe("first start", () => {
  test("seeds the samples, opens List users and writes samplesSeeded at once", async () => {
    const h = await host();
    const { page, context, errors } = await openApp(browser, h, { storage: welcomed });
    const stored = await eventually(async () => {
      const w = await pageCall<StoredWorkspace>(page, "Load", [false]);
      return w.meta?.samplesSeeded === true ? w : undefined;
    });
    expect(stored.requests.map((r) => r.name)).toEqual(["List users", "Create a post", "Get a post"]);
    expect(stored.collections.map((c) => c.id)).toEqual(["seed_col_guest"]);
    expect(stored.environments[0]?.variables[0]?.value).toBe("https://jsonplaceholder.typicode.com");
    expect(stored.meta?.environmentId).toBe("seed_env_guest");
    expect(stored.tabs.map((t) => [t.name, t.requestId])).toEqual([["List users", "seed_get_guest"]]);
    expect(stored.meta?.activeTabId).toBe(stored.tabs[0]?.id);
    await page.getByRole("tab", { name: /List users/, selected: true }).waitFor();
    expect(errors).toEqual([]);
    await context.close();
  });

  test("samples deleted by the user do not come back after a restart", async () => {
    let h = await host();
    const first = await openApp(browser, h, { storage: welcomed });
    await waitForGuest(first.page);
    for (const id of ["seed_get_guest", "seed_post_guest", "seed_headers_guest"])
      await storeCall(first.page, "deleteRequest", id);
    await eventually(async () => (await pageCall<StoredWorkspace>(first.page, "Load", [false])).requests.length === 0);
    await first.context.close();
    h = await pool.restart(h);
    const second = await openApp(browser, h, { storage: welcomed });
    await waitForGuest(second.page);
    expect(
      await pageState<[number, number, boolean]>(second.page, "[s.requests.length, s.tabs.length, s.samplesSeeded]"),
    ).toEqual([0, 0, true]);
    expect(await second.page.getByRole("tablist", { name: "Open tabs" }).getByRole("tab").count()).toBe(0);
    await second.context.close();
  });

  test("without the welcomed flag and nobody signed in, the welcome screen shows first", async () => {
    const h = await host();
    const { page, context } = await openApp(browser, h);
    await page.getByRole("button", { name: "Continue without an account" }).waitFor();
    await page.getByRole("button", { name: "Continue without an account" }).click();
    expect(await page.evaluate(() => localStorage.getItem("pelkan-welcomed"))).toBe("1");
    await page.reload();
    await waitForGuest(page);
    expect(await page.getByRole("button", { name: "Continue without an account" }).count()).toBe(0);
    await context.close();
  });
});

describe("send, history and restart", () => {
  test("a send to a local server records history; a restart brings tabs, environment and history back", async () => {
    let h = await host();
    const first = await openApp(browser, h, { storage: welcomed });
    await waitForGuest(first.page);

    // A second environment made active; then a new tab aimed at the local server, sent from the editor.
    await storeCall(first.page, "createEnvironment", "Local");
    await storeCall(first.page, "setVariables", [
      { key: "base", value: server.origin, enabled: true, secret: false, hasValue: false },
    ]);
    const page = first.page;
    await page.getByRole("button", { name: "New tab" }).click();
    await page.getByLabel("URL").fill("{{base}}/json?x=1");
    const before = server.requests.length;
    await page.getByRole("button", { name: "Send", exact: true }).click();
    await eventually(async () => (await page.getByLabel("Response status").textContent())?.includes("200"));
    expect(server.requests.slice(before).map((r) => r.url)).toEqual(["/json?x=1"]);
    await page.getByRole("button", { name: "History", exact: true }).click();
    await page.getByText("/json?x=1").first().waitFor();
    // A renamed document moves to the end of its list, and stays there.
    await storeCall(page, "renameEnvironment", "seed_env_guest", "Samples");

    const saved = await eventually(async () => {
      const w = await pageCall<StoredWorkspace>(page, "Load", [false]);
      return w.history.length === 1 && w.tabs.length === 2 && w.environments.at(-1)?.name === "Samples" ? w : undefined;
    });
    expect(saved.history[0]).toMatchObject({ status: 200, snapshot: { url: "{{base}}/json?x=1" } });
    expect(saved.history[0]?.requestId).toBeUndefined();
    const envId = saved.meta?.environmentId;
    expect(saved.environments.find((e) => e.id === envId)?.name).toBe("Local");
    const tabNames = saved.tabs.map((t) => t.name);
    await first.context.close();

    h = await pool.restart(h);
    const second = await openApp(browser, h, { storage: welcomed });
    await waitForGuest(second.page);
    const tabs = second.page.getByRole("tablist", { name: "Open tabs" }).getByRole("tab");
    await eventually(async () => (await tabs.count()) === 2);
    const selected = await tabs.evaluateAll((els) => els.map((e) => e.getAttribute("aria-selected")));
    expect(selected).toEqual(["false", "true"]);
    const back = await pageState<{
      tabs: [string, boolean][];
      active: string | undefined;
      env: string;
      history: number;
    }>(
      second.page,
      "({ tabs: s.tabs.map(t => [t.name, t.dirty]), active: s.tabs.find(t => t.id === s.activeTabId)?.name, env: s.environmentId, history: s.history.length })",
    );
    expect(back).toEqual({
      tabs: [
        [tabNames[0], false],
        [tabNames[1], true],
      ],
      active: tabNames[1],
      env: envId,
      history: 1,
    });
    expect(await pageState<string[]>(second.page, "s.environments.map(e => e.name)")).toEqual(["Local", "Samples"]);
    await second.page.getByRole("button", { name: "History", exact: true }).click();
    await second.page.getByText("/json?x=1").first().waitFor();
    // No samples came back a second time.
    expect(await pageState<number>(second.page, "s.requests.length")).toBe(3);
    await second.context.close();
  });

  test("cancelling a slow send after the cancel-ready moment leaves no history entry", async () => {
    const h = await host();
    const { page, context } = await openApp(browser, h, { storage: welcomed });
    await waitForGuest(page);
    await page.getByRole("button", { name: "New tab" }).click();
    await page.getByLabel("URL").fill(`${server.origin}/slow?ms=20000`);
    await page.getByRole("button", { name: "Send", exact: true }).click();
    // The button turns into Cancel only once the send may be cancelled.
    await page.getByRole("button", { name: "Cancel", exact: true }).click();
    await page.getByRole("button", { name: "Send", exact: true }).waitFor();
    const tab = await pageState<{ response: unknown; error: unknown }>(
      page,
      "s.tabs.find(t => t.id === s.activeTabId)",
    );
    expect(tab.response).toBeNull();
    expect(tab.error).toBeNull();
    expect(await pageState<number>(page, "s.history.length")).toBe(0);
    await context.close();
  });
});

describe("saving", () => {
  test("a name holding half a surrogate pair is saved, and so is every later change", async () => {
    const h = await host();
    const { page, context } = await openApp(browser, h, { storage: welcomed });
    await waitForGuest(page);
    await storeCall(page, "renameCollection", "seed_col_guest", "Half \ud83d pair");
    await storeCall(page, "createEnvironment", "After");
    const saved = await eventually(async () => {
      const w = await pageCall<StoredWorkspace>(page, "Load", [false]);
      return w.environments.some((e) => e.name === "After") ? w : undefined;
    });
    expect(saved.collections.map((c) => c.name)).toEqual(["Half \ufffd pair"]);
    // The save loop ends after its pause; its result is then "ok".
    const lastSave = await eventually(async () => (await pageState<string | null>(page, "s.lastSave")) ?? undefined);
    expect(lastSave).toBe("ok");
    await context.close();
  });
});

describe("locked secrets", () => {
  test("a key that does not open the secrets shows the error screen; removing them opens the workspace", async () => {
    let h = await host();
    const first = await openApp(browser, h, { storage: welcomed });
    await waitForGuest(first.page);
    await storeCall(first.page, "setVariables", [
      { key: "baseUrl", value: "https://jsonplaceholder.typicode.com", enabled: true, secret: false, hasValue: false },
      {
        key: "token",
        value: "s3cret-value",
        enabled: true,
        secret: true,
        hasValue: false,
        secretEdit: "set",
        secretOriginal: null,
      },
    ]);
    await eventually(async () => {
      const w = await pageCall<StoredWorkspace>(first.page, "Load", [false]);
      return w.environments[0]?.variables.some((v) => v.value === "s3cret-value");
    });
    await first.context.close();

    // Another valid key: the one a second, unrelated workspace made for itself.
    const other = await host();
    const otherPage = await openApp(browser, other, { storage: welcomed });
    await waitForGuest(otherPage.page);
    await storeCall(otherPage.page, "setVariables", [
      {
        key: "k",
        value: "other",
        enabled: true,
        secret: true,
        hasValue: false,
        secretEdit: "set",
        secretOriginal: null,
      },
    ]);
    await eventually(async () => {
      const w = await pageCall<StoredWorkspace>(otherPage.page, "Load", [false]);
      return w.environments[0]?.variables.some((v) => v.value === "other");
    });
    await otherPage.context.close();
    await other.stop();

    await h.stop();
    copyFileSync(join(other.dataDir, "development.secrets-key"), join(h.dataDir, "development.secrets-key"));
    h = await pool.restart(h);

    const second = await openApp(browser, h, { storage: welcomed });
    const alert = second.page.getByRole("alert");
    await alert.getByRole("heading", { name: "Your saved work could not be opened" }).waitFor();
    await expect(alert.textContent()).resolves.toContain("keychain did not unlock the secrets");
    await second.page.getByRole("button", { name: "Try again" }).waitFor();
    await second.page.getByRole("button", { name: "Remove saved secrets and open" }).click();
    await waitForGuest(second.page);
    const vars = await pageState<{ key: string; value: string | null }[]>(second.page, "s.environments[0].variables");
    expect(vars.map((v) => v.key)).toEqual(["baseUrl", "token"]);
    expect(vars[1]?.value ?? "").toBe("");
    expect(vars[0]?.value).toBe("https://jsonplaceholder.typicode.com");
    expect(await second.page.getByRole("alert").count()).toBe(0);
    await second.context.close();
  });
});

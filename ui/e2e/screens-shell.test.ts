// Journeys of the workspace shell: shortcuts, the narrow layout, the theme,
// and a secret variable that survives a restart hidden.
import { readFileSync, readdirSync } from "node:fs";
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
  type TestHost,
} from "./harness";

let browser: Browser;
let server: LocalServer;
const pool = new HostPool();

beforeAll(async () => {
  browser = await launchBrowser();
  server = await startLocalServer();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  await pool.stopAll();
});

const host = () => pool.start();

const welcomed = { "pelkan-welcomed": "1" };

async function ready(
  h: TestHost,
  options: { viewport?: { width: number; height: number }; storage?: Record<string, string> } = {},
): Promise<Page> {
  const { page } = await openApp(browser, h, {
    storage: { ...welcomed, ...options.storage },
    ...(options.viewport ? { viewport: options.viewport } : {}),
  });
  await waitForGuest(page);
  await page.getByRole("tab", { name: /List users/ }).waitFor();
  return page;
}

const tabNames = (page: Page) => page.getByRole("tablist", { name: "Open tabs" }).getByRole("tab").allInnerTexts();

describe("keyboard shortcuts", () => {
  test("the open tabs move with the arrow keys, Delete closes the focused one, and no control sits inside a tab", async () => {
    const page = await ready(await host());
    await page.keyboard.press("Control+t");
    await eventually(async () => (await tabNames(page)).length === 2);
    const list = page.getByRole("tablist", { name: "Open tabs" });
    expect(await list.getByRole("tab").getByRole("button").count()).toBe(0);
    const chosen = list.getByRole("tab", { selected: true });
    const focused = () => chosen.evaluate((el) => el === document.activeElement);
    await chosen.focus();
    expect(await chosen.innerText()).toContain("Untitled");
    await page.keyboard.press("ArrowRight"); // past the last it wraps to the first
    await eventually(async () => (await chosen.innerText()).includes("List users"));
    expect(await focused()).toBe(true);
    await page.keyboard.press("End");
    await eventually(async () => (await chosen.innerText()).includes("Untitled"));
    expect(await focused()).toBe(true);
    await page.keyboard.press("Home");
    await eventually(async () => (await chosen.innerText()).includes("List users"));
    await page.keyboard.press("ArrowLeft");
    await eventually(async () => (await chosen.innerText()).includes("Untitled"));
    await page.keyboard.press("Delete");
    await eventually(async () => (await tabNames(page)).length === 1);
    await page.getByRole("button", { name: /^Close List users/ }).click();
    await eventually(async () => (await tabNames(page)).length === 0);
    await page.context().close();
  });

  test("each shortcut of the table does its action", async () => {
    const page = await ready(await host());
    const url = page.getByLabel("URL");

    await page.keyboard.press("Control+t");
    await eventually(async () => (await tabNames(page)).length === 2);
    await page.keyboard.press("Control+l");
    expect(await url.evaluate((el) => el === document.activeElement)).toBe(true);
    // "?" in a field types; outside it opens the shortcuts dialog.
    await page.keyboard.type(`${server.origin}/json?`);
    expect(await url.inputValue()).toBe(`${server.origin}/json?`);
    expect(await page.getByRole("dialog", { name: "Keyboard shortcuts" }).count()).toBe(0);

    const before = server.requests.length;
    await page.keyboard.press("Control+Enter");
    await eventually(() => server.requests.length > before);
    await page.getByRole("region", { name: "Pretty body" }).waitFor();

    await page.keyboard.press("Control+s");
    // A first Save asks for the name and place; Enter keeps the defaults.
    await page.getByRole("dialog", { name: "Save request" }).getByLabel("Name").waitFor();
    await page.keyboard.press("Enter");
    await page.getByText("Saved", { exact: true }).waitFor();
    expect(await page.getByRole("tab", { selected: true }).getByTitle("Unsaved changes").count()).toBe(0);

    await page.getByRole("region", { name: "Pretty body" }).focus();
    await page.keyboard.press("?");
    const dialog = page.getByRole("dialog", { name: "Keyboard shortcuts" });
    await dialog.getByText("Ctrl does the same as ⌘.").waitFor();
    expect(await dialog.locator("li").allInnerTexts()).toEqual([
      "Send\n⌘↵",
      "Save\n⌘S",
      "Search\n⌘K",
      "Focus URL\n⌘L",
      "New request\n⌘T",
      "Close tab\n⌘W",
      "Reopen closed tab\n⇧⌘T",
      "Shortcuts\n?",
    ]);
    await page.keyboard.press("Escape");

    await page.keyboard.press("Control+k");
    const palette = page.getByRole("dialog", { name: "Search" });
    await palette.getByPlaceholder("Search collections and requests").fill("get post");
    await palette.getByRole("option", { name: /Get a post/ }).waitFor();
    await page.keyboard.press("Control+k");
    await eventually(async () => (await palette.count()) === 0);

    const count = (await tabNames(page)).length;
    await page.keyboard.press("Control+w");
    await eventually(async () => (await tabNames(page)).length === count - 1);
    await page.keyboard.press("Control+Shift+T");
    await eventually(async () => (await tabNames(page)).length === count);
    // Nothing left to reopen: nothing happens.
    await page.keyboard.press("Control+Shift+T");
    expect((await tabNames(page)).length).toBe(count);
    await page.context().close();
  });
});

describe("tree, dialogs and tabs", () => {
  test("the tree's actions, the new-item dialog, and the tab menu", async () => {
    const page = await ready(await host());
    const tree = page.getByRole("tree", { name: "Collections" });

    await page.getByRole("button", { name: "Actions for Getting started" }).click();
    await page.getByRole("menuitem", { name: "New folder" }).click();
    const nameDialog = page.getByRole("dialog", { name: "New folder" });
    await nameDialog.getByLabel("Name").fill("  Admin  ");
    await nameDialog.getByRole("button", { name: "Create" }).click();
    await tree.getByRole("treeitem", { name: "Admin" }).waitFor();

    await page.getByRole("button", { name: "Actions for Get a post" }).click();
    await page.getByRole("menuitem", { name: "Delete" }).click();
    const confirm = page.getByRole("alertdialog", { name: "Delete Get a post?" });
    await confirm.getByText("This cannot be undone.").waitFor();
    await confirm.getByRole("button", { name: "Delete" }).click();
    await eventually(async () => (await tree.getByRole("treeitem", { name: "Get a post" }).count()) === 0);

    // New item: Collection opens the name dialog; Left and Right move around the four choices.
    await page.getByRole("button", { name: "New", exact: true }).click();
    const create = page.getByRole("dialog", { name: "Create new" });
    await page.keyboard.press("ArrowRight");
    await create.getByText("Keep related requests together, with variables they share.").waitFor();
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("ArrowLeft");
    await create.getByText("Switch values such as the address or a key, for example between local and live.").waitFor();
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("Enter");
    const collectionDialog = page.getByRole("dialog", { name: "New collection" });
    await collectionDialog.getByLabel("Name").fill("Billing");
    await page.keyboard.press("Enter");
    await tree.getByRole("treeitem", { name: "Billing" }).waitFor();

    // Tabs: a dirty untitled tab aimed at a URL, then "Close saved tabs" keeps it.
    await page.getByRole("button", { name: "New tab" }).click();
    await page.getByLabel("URL").fill("http://localhost:8080");
    await page.getByRole("button", { name: "Tab actions" }).click();
    await page.getByRole("menuitem", { name: "Close saved tabs" }).click();
    expect(await tabNames(page)).toEqual([expect.stringContaining("Untitled")]);
    await page.getByRole("button", { name: "Tab actions" }).click();
    await page.getByRole("menuitem", { name: "Close all tabs" }).click();
    await page.getByText("Closed Untitled without saving").waitFor();
    await page.getByRole("button", { name: "Tab actions" }).click();
    await page.getByRole("menuitem", { name: "Recently closed" }).click();
    await page.getByRole("menuitem", { name: /http:\/\/localhost:8080/ }).click();
    expect(await tabNames(page)).toEqual([expect.stringContaining("Untitled")]);
    expect(await page.getByLabel("URL").inputValue()).toBe("http://localhost:8080");
    expect(await page.title()).toBe("Untitled · Pelkan");
    await page.context().close();
  });
});

describe("folders without a collection", () => {
  test("the Folder choice with no collections leads through a new collection to the folder's name", async () => {
    const page = await ready(await host());
    const tree = page.getByRole("tree", { name: "Collections" });
    await page.getByRole("button", { name: "Actions for Getting started" }).click();
    await page.getByRole("menuitem", { name: "Delete" }).click();
    await page
      .getByRole("alertdialog", { name: "Delete Getting started?" })
      .getByRole("button", { name: "Delete" })
      .click();
    await eventually(async () => (await tree.getByRole("treeitem").count()) === 0);

    await page.getByRole("button", { name: "New", exact: true }).click();
    await page.getByRole("dialog", { name: "Create new" }).getByRole("button", { name: "Folder" }).click();
    const folder = page.getByRole("dialog", { name: "New folder" });
    await folder.getByText("Create a collection first, then add a folder to it.").waitFor();
    await folder.getByRole("button", { name: "New collection" }).click();
    await page.getByRole("dialog", { name: "New collection" }).getByLabel("Name").fill("Billing");
    await page.keyboard.press("Enter");
    // The folder's own name dialog follows, with an empty field.
    const name = page.getByRole("dialog", { name: "New folder" }).getByLabel("Name");
    expect(await name.inputValue()).toBe("");
    await name.fill("Invoices");
    await page.keyboard.press("Enter");
    await tree.getByRole("treeitem", { name: "Invoices" }).waitFor();
    expect(await tree.getByRole("treeitem").allInnerTexts()).toEqual([
      expect.stringContaining("Billing"),
      expect.stringContaining("Invoices"),
    ]);
    await page.context().close();
  });
});

describe("tooltips", () => {
  test("a tip shows beside its control inside the window, describes it, and a press sends it away", async () => {
    const page = await ready(await host(), { viewport: { width: 1200, height: 800 } });
    const boxOf = async (name: string) => (await page.getByRole("tooltip").filter({ hasText: name }).boundingBox())!;
    // At the window's right edge, asked below: below, pulled inside the window.
    const look = page.getByRole("button", { name: "Quick look at variables" });
    await look.hover();
    const below = await boxOf("Quick look at variables");
    const button = (await look.boundingBox())!;
    expect(below.y).toBeGreaterThan(button.y + button.height);
    expect(below.x + below.width).toBeLessThanOrEqual(1200);
    await expect.poll(() => look.getAttribute("aria-describedby")).toBeTruthy();
    // On the rail, asked to the right.
    const rail = page.getByRole("button", { name: "History", exact: true });
    await rail.hover();
    const right = await boxOf("History");
    const item = (await rail.boundingBox())!;
    expect(right.x).toBeGreaterThan(item.x + item.width);
    expect(await page.getByRole("tooltip").count()).toBe(1);
    await page.mouse.down();
    await eventually(async () => (await page.getByRole("tooltip").count()) === 0);
    await page.mouse.up();
    await page.context().close();
  });
});

describe("layouts and theme", () => {
  test("below 1,024 px the bottom bar switches between the three panes", async () => {
    const page = await ready(await host(), { viewport: { width: 800, height: 900 } });
    const pane = (name: string) =>
      page.getByRole("navigation", { name: "Panes" }).getByRole("button", { name, exact: true });
    expect(await page.getByRole("complementary", { name: "Sidebar" }).count()).toBe(0);
    await pane("Request").click();
    await page.getByLabel("URL").waitFor();
    await pane("Response").click();
    await page.getByText("Send a request to see the response.").waitFor();
    expect(await page.getByLabel("URL").count()).toBe(0);
    await pane("Collections").click();
    await page.getByRole("tree", { name: "Collections" }).getByRole("treeitem", { name: "Create a post" }).click();
    // Opening a request shows it in the Request pane.
    await page.getByLabel("URL").waitFor();
    expect(await page.getByRole("tree", { name: "Collections" }).count()).toBe(0);
    // Growing the window switches to the wide layout live.
    await page.setViewportSize({ width: 1200, height: 900 });
    await page.getByRole("complementary", { name: "Sidebar" }).waitFor();
    await page.context().close();
  });

  test("Dark and Light force the theme; System follows the system while running", async () => {
    const page = await ready(await host());
    const dark = () => page.evaluate(() => document.documentElement.classList.contains("dark"));
    await page.getByRole("button", { name: "Settings" }).click();
    await page.getByRole("heading", { name: "Appearance" }).waitFor();
    await page.getByRole("radio", { name: "Dark" }).click();
    expect(await dark()).toBe(true);
    expect(await page.evaluate(() => localStorage.getItem("pelkan-appearance"))).toBe("dark");
    await page.reload();
    await page.getByRole("tab", { name: /List users/ }).waitFor();
    expect(await dark()).toBe(true);

    await page.getByRole("button", { name: "Settings" }).click();
    await page.getByRole("radio", { name: "System" }).click();
    await page.emulateMedia({ colorScheme: "dark" });
    await eventually(dark);
    await page.emulateMedia({ colorScheme: "light" });
    await eventually(async () => !(await dark()));
    await page.getByRole("radio", { name: "Light" }).click();
    await page.emulateMedia({ colorScheme: "dark" });
    expect(await dark()).toBe(false);
    await page.context().close();
  });

  test("the stored theme holds on the welcome screen, before the shell shows", async () => {
    const { page } = await openApp(browser, await host(), { storage: { "pelkan-appearance": "dark" } });
    await waitForGuest(page);
    await page.getByRole("button").first().waitFor();
    expect(await page.getByRole("tablist", { name: "Open tabs" }).count()).toBe(0);
    expect(await page.evaluate(() => document.documentElement.classList.contains("dark"))).toBe(true);
    await page.context().close();
  });
});

describe("variables", () => {
  test("the quick look opens on its first click with the environment's variables, and its selector takes the keyboard", async () => {
    const page = await ready(await host());
    await page.getByRole("button", { name: "Quick look at variables" }).click();
    const look = page.getByRole("dialog");
    await look.getByText("baseUrl", { exact: true }).waitFor();
    // The popover's first control is its environment selector, mounted by the focus it is given.
    const chooser = look.getByRole("combobox", { name: "Environment for quick look" });
    await eventually(() => chooser.evaluate((el) => el === document.activeElement));
    await page.keyboard.press("ArrowDown");
    await page.getByRole("listbox").waitFor();
    await page.keyboard.press("Escape");
    await page.getByRole("listbox").waitFor({ state: "detached" });
    await look.getByRole("button", { name: "Edit variables" }).click();
    await page.getByRole("table", { name: "Variables" }).waitFor();
    await page.context().close();
  });

  test("a secret environment variable survives a restart, hidden, and is sealed in the database", async () => {
    let h = await host();
    let page = await ready(h);
    await page.getByRole("button", { name: "Environments" }).click();
    const table = page.getByRole("table", { name: "Variables" });
    await table.getByLabel("Key").last().fill("apiToken");
    await table.getByRole("checkbox", { name: "Secret apiToken" }).click();
    await table.getByLabel("apiToken", { exact: true }).fill("s3cret-value-42");
    await eventually(async () => {
      const w = await pageCall<{ environments: { variables: { key: string; value: string | null }[] }[] }>(
        page,
        "Load",
        [false],
      );
      return w.environments.some((e) => e.variables.some((v) => v.key === "apiToken" && v.value === "s3cret-value-42"));
    });
    await page.context().close();

    h = await pool.restart(h);
    const files = readdirSync(h.dataDir).filter((f) => f.startsWith("workspace.db"));
    for (const f of files) expect(readFileSync(join(h.dataDir, f)).includes("s3cret-value-42")).toBe(false);

    page = await ready(h);
    await page.getByRole("button", { name: "Environments" }).click();
    const field = page.getByRole("table", { name: "Variables" }).getByLabel("apiToken", { exact: true });
    expect(await field.getAttribute("type")).toBe("password");
    expect(await field.inputValue()).toBe("s3cret-value-42");
    await page.context().close();
  });

  test("the collection variables dialog edits a copy: Cancel drops it, Save keeps it", async () => {
    const page = await ready(await host());
    const openDialog = async () => {
      await page.getByRole("button", { name: "Actions for Getting started" }).click();
      await page.getByRole("menuitem", { name: "Variables" }).click();
      return page.getByRole("dialog", { name: "Getting started variables" });
    };
    let dialog = await openDialog();
    await dialog.getByText("Collection variables apply when the environment does not override them.").waitFor();
    const keys = () => dialog.getByRole("table", { name: "Variables" }).getByLabel("Key");
    const count = await keys().count();
    await keys().last().fill("region");
    expect(await keys().count()).toBe(count + 1);
    await dialog.getByRole("button", { name: "Cancel" }).click();
    dialog = await openDialog();
    expect(await keys().count()).toBe(count);
    await keys().last().fill("region");
    await dialog.getByRole("button", { name: "Save" }).click();
    const collection = await page.evaluate(() =>
      (
        globalThis as unknown as {
          pelkanStore: {
            getState(): { collections: { name: string; seeded?: boolean; variables: { key: string }[] }[] };
          };
        }
      ).pelkanStore
        .getState()
        .collections.find((c) => c.name === "Getting started"),
    );
    expect(collection?.variables.map((v) => v.key)).toContain("region");
    expect(collection?.seeded).toBe(false);
    await page.context().close();
  });

  test("a revealed secret row is hidden again after leaving the environments mode", async () => {
    const page = await ready(await host());
    // A secret row without edit state, as a duplicate or an older file leaves it.
    await page.evaluate(() => {
      const store = (globalThis as unknown as { pelkanStore: { setVariables(v: unknown[]): void } }).pelkanStore;
      store.setVariables([{ key: "pw", value: "hunter2", enabled: true, secret: true, hasValue: false }]);
    });
    await page.getByRole("button", { name: "Environments" }).click();
    await page.getByText("••••").waitFor();
    await page.getByRole("button", { name: "Reveal secret" }).click();
    expect(await page.getByRole("table", { name: "Variables" }).getByLabel("Value").first().inputValue()).toBe(
      "hunter2",
    );
    await page.getByRole("button", { name: "Collections" }).click();
    await page.getByRole("button", { name: "Environments" }).click();
    await page.getByText("••••").waitFor();
    await page.context().close();
  });
});

// Journeys over what a draft keeps (body history, a cleared secret's Undo),
// what the panes and notices tell, and a save the key ring refuses.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import {
  eventually,
  launchBrowser,
  openApp,
  removeDir,
  restartHost,
  startHost,
  startLocalServer,
  waitForGuest,
  type LocalServer,
  type TestHost,
} from "./harness";

let browser: Browser;
let host: TestHost;
let server: LocalServer;

beforeAll(async () => {
  browser = await launchBrowser();
  host = await startHost();
  server = await startLocalServer();
});

afterAll(async () => {
  await browser?.close();
  await host?.stop();
  await server?.close();
  if (host) removeDir(host.dataDir);
});

interface TabView {
  id: string;
  name: string;
  dirty: boolean;
  requestId?: string;
  draft: { method: string; url: string; body: { mode: string; content: string } };
}
interface StateView {
  guest: boolean;
  tabs: TabView[];
  activeTabId: string | null;
  requests: {
    id: string;
    name: string;
    seeded?: boolean;
    body: { mode: string; content: string };
  }[];
  lastSave: string;
}

const state = (page: Page) =>
  page.evaluate(() => {
    const s = (globalThis as unknown as { pelkanStore: { getState(): unknown } }).pelkanStore.getState();
    return JSON.parse(JSON.stringify(s)) as unknown;
  }) as Promise<StateView>;

const activeTab = async (page: Page) => {
  const s = await state(page);
  return s.tabs.find((t) => t.id === s.activeTabId)!;
};

async function ready(): Promise<Page> {
  const { page } = await openApp(browser, host, {
    storage: { "pelkan-welcomed": "1" },
  });
  await waitForGuest(page);
  return page;
}

async function newTab(page: Page) {
  await page.getByRole("button", { name: "New tab" }).click();
  await page.getByLabel("URL").waitFor();
}

async function choose(page: Page, combobox: string, option: string) {
  await page.getByRole("combobox", { name: combobox }).click();
  await page.getByRole("option", { name: option, exact: true }).click();
}

const chip = (page: Page, name: string) =>
  page.getByRole("tablist", { name: "Open tabs" }).getByRole("tab").filter({ hasText: name });

/** A saved request with a JSON body, made through the editor. */
async function savedJsonRequest(page: Page, path: string, body: string) {
  await newTab(page);
  await page.getByLabel("URL").fill(`${server.origin}${path}`);
  await page.getByRole("tab", { name: /^Body/ }).click();
  await choose(page, "Body type", "json");
  await page.getByRole("textbox", { name: "Body" }).click();
  await page.keyboard.insertText(body);
  await page.getByRole("button", { name: "Save", exact: true }).click();
  // A first Save asks for the name and place; the defaults are kept.
  await page.getByRole("dialog", { name: "Save request" }).getByRole("button", { name: "Save", exact: true }).click();
  await eventually(async () => !(await activeTab(page)).dirty);
}

describe("drafts", () => {
  test("the body editor: another tab opened under Body is no edit, and Ctrl+Z there never writes the other body", async () => {
    const page = await ready();
    await savedJsonRequest(page, "/echo?a", '{"a":1}');
    const saved = (await activeTab(page)).requestId!;
    await page
      .getByRole("button", { name: `Close ${(await activeTab(page)).name}` })
      .last()
      .click();
    await savedJsonRequest(page, "/echo?b", '{"b":2}');
    const b = await activeTab(page);
    const body = page.getByRole("textbox", { name: "Body" });
    // An edit on b that its own Undo may take back, but never a's.
    await body.click();
    await page.keyboard.press("End");
    await page.keyboard.type(" ");

    // The saved request opened again while Body is shown: a new draft, with no history.
    await page.evaluate(
      (id) =>
        (
          globalThis as unknown as {
            pelkanStore: { openRequest(id: string): void };
          }
        ).pelkanStore.openRequest(id),
      saved,
    );
    await eventually(async () => (await body.textContent()) === '{"a":1}');
    const a = await activeTab(page);
    expect(a.dirty).toBe(false);
    await body.click();
    await page.keyboard.press("Control+z");
    await page.keyboard.press("Control+z");
    expect(await body.textContent()).toBe('{"a":1}');
    const after = await state(page);
    expect(after.tabs.find((t) => t.id === a.id)).toMatchObject({
      dirty: false,
      draft: { body: { content: '{"a":1}' } },
    });
    expect(after.tabs.find((t) => t.id === b.id)!.draft.body.content).toBe('{"b":2} ');

    // Back on b, its own edit is undone, and only that.
    await page.evaluate(
      (id) =>
        (
          globalThis as unknown as {
            pelkanStore: { focusTab(id: string): void };
          }
        ).pelkanStore.focusTab(id),
      b.id,
    );
    await eventually(async () => (await body.textContent()) === '{"b":2} ');
    await body.click();
    await page.keyboard.press("Control+z");
    await eventually(async () => (await activeTab(page)).draft.body.content === '{"b":2}');

    // A sample request opened while Body is shown stays a clean sample.
    const sample = after.requests.find((r) => r.seeded === true && r.body.mode === "json" && r.body.content !== "")!;
    expect(sample).toBeDefined();
    {
      await page.evaluate(
        (id) =>
          (
            globalThis as unknown as {
              pelkanStore: { openRequest(id: string): void };
            }
          ).pelkanStore.openRequest(id),
        sample.id,
      );
      await eventually(async () => (await body.textContent()) === sample.body.content.replace(/\n/g, ""));
      const s = await state(page);
      expect(s.tabs.find((t) => t.requestId === sample.id)!.dirty).toBe(false);
      expect(s.requests.find((r) => r.id === sample.id)!.seeded).toBe(true);
    }
    await page.context().close();
  });

  test("Undo of a cleared imported token brings it back after Params and another tab, and it is sent", async () => {
    const page = await ready();
    await newTab(page);
    const url = page.getByLabel("URL");
    await url.fill(`curl '${server.origin}/echo' -H 'Authorization: Bearer abc123'`);
    await url.press("Enter");
    await eventually(async () => (await url.inputValue()) === `${server.origin}/echo`);
    const mine = await activeTab(page);
    await page.getByRole("tab", { name: "Auth" }).click();
    await page.getByRole("button", { name: "Clear Token" }).click();
    await page.getByRole("button", { name: "Clear secret" }).click();
    const request = page.getByRole("region", { name: "Request" });
    await request.getByRole("button", { name: "Undo", exact: true }).waitFor();

    await page.getByRole("tab", { name: /^Params/ }).click();
    await newTab(page);
    await page.evaluate(
      (id) =>
        (
          globalThis as unknown as {
            pelkanStore: { focusTab(id: string): void };
          }
        ).pelkanStore.focusTab(id),
      mine.id,
    );
    await page.getByRole("tab", { name: "Auth" }).click();
    await request.getByRole("button", { name: "Undo", exact: true }).click();
    expect(await page.getByLabel("Token", { exact: true }).inputValue()).toBe("abc123");
    expect(await page.getByText("•••• saved").count()).toBe(0);

    const before = server.requests.length;
    await page.getByRole("button", { name: "Send", exact: true }).click();
    const seen = await eventually(() => server.requests.slice(before).find((r) => r.url === "/echo"));
    expect(seen.headers.authorization).toBe("Bearer abc123");
    await page.context().close();
  });

  test("an untouched new tab is a saved one: no dot, closed by Close saved tabs, and closing it offers nothing", async () => {
    const page = await ready();
    await newTab(page);
    const blank = await activeTab(page);
    expect(blank.dirty).toBe(false);
    const blankChip = chip(page, blank.name).last();
    expect(await blankChip.getByTitle("Unsaved changes").count()).toBe(0);
    // A touched one keeps its dot and stays.
    await newTab(page);
    await page.getByLabel("URL").fill(`${server.origin}/json`);
    const touched = await activeTab(page);
    await page.getByRole("button", { name: "Tab actions" }).click();
    await page.getByRole("menuitem", { name: "Close saved tabs" }).click();
    await eventually(async () => {
      const s = await state(page);
      return !s.tabs.some((t) => t.id === blank.id) && s.tabs.some((t) => t.id === touched.id);
    });
    await newTab(page);
    const another = await activeTab(page);
    await page
      .getByRole("button", { name: `Close ${another.name}` })
      .last()
      .click();
    await eventually(async () => !(await state(page)).tabs.some((t) => t.id === another.id));
    expect(await page.getByText(/without saving/).count()).toBe(0);
    await page.context().close();
  });

  test("a tab opened from history is named by its URL, once", async () => {
    const page = await ready();
    await newTab(page);
    const target = `${server.origin}/json?from=history`;
    await page.getByLabel("URL").fill(target);
    await page.getByRole("button", { name: "Send", exact: true }).click();
    await page.getByRole("region", { name: "Pretty body" }).waitFor();
    await page.getByRole("button", { name: "History", exact: true }).first().click();
    await page
      .getByRole("list", { name: "History" })
      .getByRole("button", { name: /\/json\?from=history/ })
      .first()
      .click();
    const opened = await eventually(async () => {
      const t = await activeTab(page);
      return t.name === target ? t : undefined;
    });
    const text = await chip(page, target).last().textContent();
    expect(text).toBe(`GET${target}`);
    expect(opened.name.startsWith("GET ")).toBe(false);
    await page.context().close();
  });

  test("a select shows its choice before its list is built; closed, it picks by typing, and opened, by the arrows", async () => {
    const page = await ready();
    await newTab(page);
    const method = page.getByRole("combobox", { name: "Method" });
    expect(await method.textContent()).toBe("GET");
    await method.focus();
    await page.keyboard.press("p");
    await eventually(async () => (await activeTab(page)).draft.method === "POST");
    expect(await method.textContent()).toBe("POST");
    await page.keyboard.press("ArrowDown");
    // The list moves its focus a task after each key.
    const highlighted = (name: string) =>
      eventually(
        async () => (await page.getByRole("option", { name, exact: true }).getAttribute("data-highlighted")) !== null,
      );
    await highlighted("POST");
    await page.keyboard.press("ArrowDown");
    await highlighted("PUT");
    await page.keyboard.press("Enter");
    await eventually(async () => (await activeTab(page)).draft.method === "PUT");
    expect(await method.textContent()).toBe("PUT");
    await page.context().close();
  });
});

describe("panes and notices", () => {
  test("a running send shows its elapsed time over the old response, and a cancelled one says so", async () => {
    const page = await ready();
    await newTab(page);
    const url = page.getByLabel("URL");
    await url.fill(`${server.origin}/json`);
    await page.getByRole("button", { name: "Send", exact: true }).click();
    await page.getByRole("region", { name: "Pretty body" }).waitFor();

    await url.fill(`${server.origin}/slow?ms=20000`);
    await page.getByRole("button", { name: "Send", exact: true }).click();
    const pane = page.getByRole("region", { name: "Response" });
    await pane.getByText("Sending").waitFor();
    expect(await page.getByRole("region", { name: "Pretty body" }).count()).toBe(0);
    const elapsed = pane.locator("[data-elapsed]");
    await eventually(async () => /^\d+\.\d s$/.test((await elapsed.textContent()) ?? ""));
    const first = Number.parseFloat((await elapsed.textContent())!);
    await eventually(async () => Number.parseFloat((await elapsed.textContent())!) > first);

    await page.getByRole("button", { name: "Cancel", exact: true }).click();
    await pane.getByText("The request was cancelled.").waitFor();
    await page.getByText("Request cancelled").waitFor();
    expect(await page.getByRole("region", { name: "Pretty body" }).count()).toBe(0);
    // Sending again runs and answers as usual.
    await url.fill(`${server.origin}/json`);
    await pane.getByRole("button", { name: "Send again" }).click();
    await page.getByRole("region", { name: "Pretty body" }).waitFor();
    await page.context().close();
  });

  test("two notices stand apart, the older one's Undo in reach without hovering the pile", async () => {
    const page = await ready();
    for (const path of ["/json?first", "/json?second"]) {
      await newTab(page);
      await page.getByLabel("URL").fill(`${server.origin}${path}`);
    }
    const [first, second] = (await state(page)).tabs.slice(-2);
    for (const t of [first!, second!]) {
      await page.evaluate(
        (id) =>
          (
            globalThis as unknown as {
              pelkanStore: { closeTabs(ids: string[]): void };
            }
          ).pelkanStore.closeTabs([id]),
        t.id,
      );
    }
    await page.mouse.move(5, 5);
    const toasts = page.locator("[data-sonner-toast]").filter({ hasText: "without saving" });
    await eventually(async () => (await toasts.count()) === 2);
    // Each Undo is the element under its own centre: nothing lies over it.
    await eventually(async () => {
      const boxes = await toasts.evaluateAll((els) =>
        els.map((el) => {
          const undo = el.querySelector("button[data-button]") as HTMLElement;
          const r = undo.getBoundingClientRect();
          const top = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
          return {
            free: top === undo || undo.contains(top),
            top: el.getBoundingClientRect().top,
            bottom: el.getBoundingClientRect().bottom,
          };
        }),
      );
      return (
        boxes.every((b) => b.free) && boxes[0]!.bottom <= boxes[1]!.top + 1 !== boxes[1]!.bottom <= boxes[0]!.top + 1
      );
    });
    await page.context().close();
  });

  test("reopening the response search selects the old query, so typing replaces it", async () => {
    const page = await ready();
    await newTab(page);
    await page.getByLabel("URL").fill(`${server.origin}/json`);
    await page.getByRole("button", { name: "Send", exact: true }).click();
    await page.getByRole("region", { name: "Pretty body" }).waitFor();
    await page.getByRole("button", { name: "Search the body" }).click();
    const field = page.getByRole("textbox", { name: "Search", exact: true });
    await field.waitFor();
    await page.keyboard.type("ok");
    await page.getByText("1 of 1").waitFor();
    await page.getByRole("button", { name: "Close search" }).click();
    await page.getByRole("button", { name: "Search the body" }).click();
    await field.waitFor();
    expect(await field.inputValue()).toBe("ok");
    await page.keyboard.type("items");
    expect(await field.inputValue()).toBe("items");
    await page.getByText("1 of 1").waitFor();
    await page.context().close();
  });
});

describe("a save the key ring refuses", () => {
  test("tells one sentence, keeps every change, does not try again on each change, and Try again writes it all", async () => {
    const page = await ready();
    const sentence = "This computer\u2019s keyring is locked; unlock it, then try again.";
    let refused = 0;
    // The host's answer for a locked key ring, given to the page's Save calls.
    await page.route("**/native/Save", (route) => {
      refused += 1;
      return route.fulfill({
        status: 500,
        contentType: "application/json",
        body: JSON.stringify({ code: "locked", message: sentence }),
      });
    });
    await newTab(page);
    await page.getByLabel("URL").fill(`${server.origin}/json?locked`);
    const notice = page.locator("[data-sonner-toast]").filter({ hasText: sentence });
    await notice.waitFor();
    expect(await notice.textContent()).toContain(`Your changes were not saved. ${sentence}`);
    await page.getByText("Not saved", { exact: true }).waitFor();
    const triedSoFar = refused;
    expect(triedSoFar).toBeGreaterThan(0);

    // More edits and tab changes: no further Save, still one notice.
    await page.getByLabel("URL").fill(`${server.origin}/json?locked-and-more`);
    await newTab(page);
    await page.getByLabel("URL").fill(`${server.origin}/json?second`);
    const second = await activeTab(page);
    expect(refused).toBe(triedSoFar);
    expect(await page.locator("[data-sonner-toast]").filter({ hasText: "not saved" }).count()).toBe(1);

    // Unlocked: Try again writes the state as it stands.
    await page.unroute("**/native/Save");
    await notice.getByRole("button", { name: "Try again" }).click();
    await page.getByText("Saved on this computer", { exact: true }).waitFor();
    await page.context().close();

    host = await restartHost(host);
    const again = await ready();
    const s = await state(again);
    expect(s.tabs.some((t) => t.draft.url === `${server.origin}/json?second` && t.name === second.name)).toBe(true);
    expect(s.tabs.some((t) => t.draft.url === `${server.origin}/json?locked-and-more`)).toBe(true);
    await again.context().close();
  });
});

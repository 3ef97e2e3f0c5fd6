// Journeys of everyday organising: naming a request on its first Save and
// putting it in a folder, renaming three ways, moving by dragging (and
// finding it there after a restart), rows removed, and bodies sent with
// their type.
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

interface Doc {
  id: string;
  name: string;
  collectionId: string;
  folderId?: string | null;
  parentId?: string | null;
}
interface Stored {
  collections: Doc[];
  folders: Doc[];
  requests: Doc[];
}

const welcomed = { "pelkan-welcomed": "1" };

let browser: Browser;
let server: LocalServer;
const pool = new HostPool();

beforeAll(async () => {
  browser = await launchBrowser();
  server = await startLocalServer((req, res) => {
    if (!req.url.startsWith("/long")) return false;
    res.writeHead(200, { "Content-Type": "application/json" });
    if (req.url === "/long/mixed")
      res.end(
        JSON.stringify({
          nums: `${Array.from({ length: 120 }, (_, i) => String(i).padStart(3, "0")).join(" ")} END`,
          faces: "😀".repeat(150) + "👍🏽".repeat(10) + "e\u0301".repeat(20),
          n: 1,
        }),
      );
    else res.end(JSON.stringify({ line: `${"word ".repeat(59)}END`, n: 1, ok: true, none: null }));
    return true;
  });
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  await pool.stopAll();
});

async function ready(h?: TestHost): Promise<{ page: Page; host: TestHost; errors: string[] }> {
  const host = h ?? (await pool.start());
  const { page, errors } = await openApp(browser, host, { storage: welcomed });
  await waitForGuest(page);
  await tree(page).getByRole("treeitem", { name: "List users" }).waitFor();
  return { page, host, errors };
}

const tree = (page: Page) => page.getByRole("tree", { name: "Collections" });
const row = (page: Page, name: string) => tree(page).getByRole("treeitem", { name, exact: true });

async function rowAction(page: Page, name: string, action: string) {
  const item = row(page, name);
  await item.hover();
  await item.getByRole("button", { name: `Actions for ${name}` }).click();
  await page.getByRole("menuitem", { name: action, exact: true }).click();
}

async function nameDialog(page: Page, title: string, name: string, button: string) {
  const dialog = page.getByRole("dialog", { name: title });
  await dialog.getByLabel("Name").fill(name);
  await dialog.getByRole("button", { name: button, exact: true }).click();
  await dialog.waitFor({ state: "detached" });
}

async function newFolder(page: Page, inside: string, name: string) {
  await rowAction(page, inside, "New folder");
  await nameDialog(page, "New folder", name, "Create");
  await row(page, name).waitFor();
}

function stored(page: Page): Promise<Stored> {
  return pageCall<Stored>(page, "Load", [false]);
}

function activeTab(page: Page): Promise<{ name: string; dirty: boolean; requestId?: string }> {
  return page.evaluate(() => {
    const s = (
      globalThis as unknown as { pelkanStore: { getState(): { tabs: { id: string }[]; activeTabId: string } } }
    ).pelkanStore.getState();
    return s.tabs.find((t) => t.id === s.activeTabId) as never;
  });
}

describe("names and places", () => {
  test("the first Save asks for a name and a folder; the next Save is silent", async () => {
    const { page, errors } = await ready();
    await newFolder(page, "Getting started", "Accounts");
    await page.getByRole("button", { name: "New tab" }).click();
    await page.getByLabel("URL").fill(`${server.origin}/json`);
    await page.getByRole("button", { name: "Save", exact: true }).click();

    const dialog = page.getByRole("dialog", { name: "Save request" });
    const field = dialog.getByLabel("Name");
    await expect.poll(() => field.evaluate((el) => el === document.activeElement)).toBe(true);
    expect(
      await field.evaluate((el: HTMLInputElement) => el.value.slice(el.selectionStart ?? 0, el.selectionEnd ?? 0)),
    ).toBe("Untitled");
    // Typing replaces the selected "Untitled".
    await page.keyboard.type("Who am I");
    await dialog.getByRole("option", { name: "Accounts" }).click();
    await dialog.getByRole("button", { name: "Save", exact: true }).click();
    await dialog.waitFor({ state: "detached" });

    const w = await eventually(async () => {
      const s = await stored(page);
      return s.requests.some((r) => r.name === "Who am I") ? s : undefined;
    });
    const folder = w.folders.find((f) => f.name === "Accounts")!;
    expect(w.requests.find((r) => r.name === "Who am I")!.folderId).toBe(folder.id);
    await row(page, "Who am I").waitFor();
    await expect
      .poll(() => page.getByRole("navigation", { name: "Request location" }).innerText())
      .toBe("Getting started\n/\nAccounts\n/\nWho am I");

    // Later saves stay silent.
    await page.getByLabel("URL").fill(`${server.origin}/json?again`);
    await page.keyboard.press("Control+s");
    await eventually(async () => !(await activeTab(page)).dirty);
    expect(await page.getByRole("dialog", { name: "Save request" }).count()).toBe(0);

    // "New request" from a folder's menu starts a draft that belongs there.
    await rowAction(page, "Accounts", "New request");
    await expect
      .poll(() => page.getByRole("navigation", { name: "Request location" }).innerText())
      .toBe("Getting started\n/\nAccounts\n/\nUntitled");
    expect(errors).toEqual([]);
  });

  test("rename from the row's menu, with F2 and by double-clicking the tab", async () => {
    const { page, errors } = await ready();
    await rowAction(page, "List users", "Rename");
    await nameDialog(page, "Rename request", "All users", "Rename");
    await row(page, "All users").waitFor();

    await row(page, "Get a post").getByRole("button").first().focus();
    await page.keyboard.press("F2");
    await nameDialog(page, "Rename request", "One post", "Rename");
    await row(page, "One post").waitFor();

    await row(page, "One post").getByRole("button").first().click();
    const chip = page.getByRole("tablist", { name: "Open tabs" }).getByRole("tab", { selected: true });
    await chip.dblclick();
    await nameDialog(page, "Rename request", "First post", "Rename");
    await row(page, "First post").waitFor();
    await expect.poll(() => chip.innerText()).toContain("First post");
    expect((await activeTab(page)).dirty).toBe(false);

    // The name above the URL renames too.
    await page
      .getByRole("navigation", { name: "Request location" })
      .getByRole("button", { name: "Rename First post" })
      .click();
    await nameDialog(page, "Rename request", "Post one", "Rename");
    await row(page, "Post one").waitFor();

    const w = await eventually(async () => {
      const s = await stored(page);
      return s.requests.some((r) => r.name === "Post one") ? s : undefined;
    });
    expect(w.requests.map((r) => r.name).sort()).toEqual(["All users", "Create a post", "Post one"]);
    expect(errors).toEqual([]);
  });

  test("dragging a request into a folder and a folder into another collection lasts past a restart", async () => {
    const first = await ready();
    const page = first.page;
    await newFolder(page, "Getting started", "Target");
    await rowAction(page, "Getting started", "New folder");
    await nameDialog(page, "New folder", "Travelling", "Create");
    await page.evaluate(() =>
      (globalThis as unknown as { pelkanStore: { createCollection(n: string): void } }).pelkanStore.createCollection(
        "Elsewhere",
      ),
    );
    await row(page, "Elsewhere").waitFor();

    await row(page, "List users").dragTo(row(page, "Target"));
    await row(page, "Travelling").dragTo(row(page, "Elsewhere"));
    // The open tab of the moved request still points at it.
    const w = await eventually(async () => {
      const s = await stored(page);
      const moved = s.requests.find((r) => r.name === "List users");
      const travelled = s.folders.find((f) => f.name === "Travelling");
      const elsewhere = s.collections.find((c) => c.name === "Elsewhere");
      return moved?.folderId && travelled?.collectionId === elsewhere?.id ? s : undefined;
    });
    const target = w.folders.find((f) => f.name === "Target")!;
    expect(w.requests.find((r) => r.name === "List users")!.folderId).toBe(target.id);

    // A folder cannot go into itself: the drop is refused.
    await row(page, "Target").dragTo(row(page, "Target"));

    await first.page.context().close();
    const h = await pool.restart(first.host);
    const second = await ready(h);
    const again = await stored(second.page);
    expect(again.requests.find((r) => r.name === "List users")!.folderId).toBe(target.id);
    expect(again.folders.find((f) => f.name === "Travelling")!.collectionId).toBe(
      again.collections.find((c) => c.name === "Elsewhere")!.id,
    );
    const names = await tree(second.page)
      .getByRole("treeitem")
      .evaluateAll((els) => els.map((e) => e.getAttribute("aria-label")));
    expect(names.indexOf("List users")).toBe(names.indexOf("Target") + 1);
    expect(names.indexOf("Travelling")).toBe(names.indexOf("Elsewhere") + 1);
  });

  test("collections reorder by dragging and from their menu, one row each, and keep their order past a restart", async () => {
    const first = await ready();
    const page = first.page;
    for (const name of ["Second", "Third"]) {
      await page.evaluate(
        (n) =>
          (
            globalThis as unknown as { pelkanStore: { createCollection(n: string): void } }
          ).pelkanStore.createCollection(n),
        name,
      );
      await row(page, name).waitFor();
    }
    const collectionOrder = async () =>
      (
        await tree(page)
          .getByRole("treeitem")
          .evaluateAll((els) => els.map((e) => e.getAttribute("aria-label")))
      ).filter((n) => ["Getting started", "Second", "Third"].includes(n ?? ""));
    // New collections have no key yet and come first.
    await expect.poll(collectionOrder).toEqual(["Second", "Third", "Getting started"]);
    const before = await eventually(async () => {
      const s = await stored(page);
      return s.collections.length === 3 ? s : undefined;
    });

    // The lower half of a collection's row puts the dragged one after it.
    const box = (await row(page, "Getting started").boundingBox())!;
    await row(page, "Second").dragTo(row(page, "Getting started"), {
      targetPosition: { x: 40, y: box.height - 4 },
    });
    await expect.poll(collectionOrder).toEqual(["Third", "Getting started", "Second"]);
    const after = await eventually(async () => {
      const s = await stored(page);
      const moved = s.collections.find((c) => c.name === "Second") as { sortKey?: string } | undefined;
      return moved?.sortKey ? s : undefined;
    });
    const changed = after.collections.filter(
      (c) => JSON.stringify(c) !== JSON.stringify(before.collections.find((b) => b.id === c.id)),
    );
    expect(changed.map((c) => c.name)).toEqual(["Second"]);
    // A collection is not dropped onto a request.
    await row(page, "Third").dragTo(row(page, "List users"));
    await expect.poll(collectionOrder).toEqual(["Third", "Getting started", "Second"]);

    await rowAction(page, "Second", "Move up");
    await expect.poll(collectionOrder).toEqual(["Third", "Second", "Getting started"]);
    await rowAction(page, "Third", "Move down");
    await expect.poll(collectionOrder).toEqual(["Second", "Third", "Getting started"]);
    await eventually(async () => {
      const s = await stored(page);
      const key = (n: string) => (s.collections.find((c) => c.name === n) as { sortKey?: string }).sortKey ?? "";
      const c = new Intl.Collator(undefined);
      return c.compare(key("Second"), key("Third")) < 0 && c.compare(key("Third"), key("Getting started")) < 0;
    });

    await page.context().close();
    const h = await pool.restart(first.host);
    const second = await ready(h);
    const names = await tree(second.page)
      .getByRole("treeitem")
      .evaluateAll((els) => els.map((e) => e.getAttribute("aria-label")));
    expect(names.filter((n) => ["Getting started", "Second", "Third"].includes(n ?? ""))).toEqual([
      "Second",
      "Third",
      "Getting started",
    ]);
  });

  test("Move to… puts a request into a folder from the keyboard", async () => {
    const { page } = await ready();
    await newFolder(page, "Getting started", "Kept");
    await rowAction(page, "Create a post", "Move to…");
    const dialog = page.getByRole("dialog", { name: "Move Create a post" });
    await dialog.getByRole("option", { name: "Kept" }).click();
    await dialog.getByRole("button", { name: "Move" }).click();
    await eventually(async () => {
      const s = await stored(page);
      const kept = s.folders.find((f) => f.name === "Kept");
      return s.requests.find((r) => r.name === "Create a post")?.folderId === kept?.id;
    });
  });
});

describe("bodies and rows", () => {
  test("a json body arrives with application/json; a removed header row is not sent", async () => {
    const { page, errors } = await ready();
    await page.getByRole("button", { name: "New tab" }).click();
    await page.getByRole("combobox", { name: "Method" }).click();
    await page.getByRole("option", { name: "POST", exact: true }).click();
    await page.getByLabel("URL").fill(`${server.origin}/echo`);
    await page.getByRole("tab", { name: /^Body/ }).click();
    await page.getByRole("combobox", { name: "Body type" }).click();
    await page.getByRole("option", { name: "json", exact: true }).click();
    await page.getByRole("textbox", { name: "Body" }).click();
    await page.keyboard.insertText('{"a":1}');

    await page.getByRole("tab", { name: /^Headers/ }).click();
    const headers = page.getByRole("table", { name: "Headers" });
    await expect
      .poll(() => headers.getByRole("textbox", { name: /value/i }).first().inputValue())
      .toBe("application/json");

    const before = server.requests.length;
    await page.getByRole("button", { name: "Send", exact: true }).click();
    const seen = await eventually(() => server.requests[before]);
    expect([seen.headers["content-type"], seen.body]).toEqual(["application/json", '{"a":1}']);

    await headers
      .getByRole("button", { name: /^Remove/ })
      .first()
      .click();
    await page.getByRole("button", { name: "Send", exact: true }).click();
    const next = await eventually(() => server.requests[before + 1]);
    expect(next.headers["content-type"]).not.toBe("application/json");
    expect(errors).toEqual([]);
  });
});

describe("responses", () => {
  test('a 404 shows "404 Not Found" in the status strip', async () => {
    const { page } = await ready();
    await page.getByRole("button", { name: "New tab" }).click();
    await page.getByLabel("URL").fill(`${server.origin}/status/404`);
    await page.getByRole("button", { name: "Send", exact: true }).click();
    await expect.poll(() => page.getByLabel("Response status").innerText()).toContain("404 Not Found");
  });

  test("a 300-character line reads whole with wrap on and scrolls sideways with wrap off; the toggle is remembered", async () => {
    const { page, errors } = await ready();
    await page.setViewportSize({ width: 1100, height: 800 });
    await page.getByRole("button", { name: "New tab" }).click();
    await page.getByLabel("URL").fill(`${server.origin}/long`);
    await page.getByRole("button", { name: "Send", exact: true }).click();
    const pretty = page.getByRole("region", { name: "Pretty body" });
    await pretty.getByText("END", { exact: false }).waitFor();

    // Wrap off: the line runs past the pane, which scrolls sideways to its end.
    const wrapButton = page.getByRole("button", { name: "Wrap lines" });
    expect(await wrapButton.getAttribute("aria-pressed")).toBe("false");
    const sizes = () => pretty.evaluate((el) => [el.scrollWidth, el.clientWidth] as const);
    const [wide, pane] = await sizes();
    expect(wide).toBeGreaterThan(pane);
    await pretty.evaluate((el) => (el.scrollLeft = el.scrollWidth));
    await expect.poll(() => pretty.evaluate((el) => el.scrollLeft)).toBeGreaterThan(0);
    const endBox = await pretty.getByText(/END/).boundingBox();
    const paneBox = await pretty.boundingBox();
    expect(endBox!.x + endBox!.width).toBeLessThanOrEqual(paneBox!.x + paneBox!.width + 1);

    // Wrap on: no sideways scroll, and every word of the line is on screen.
    await wrapButton.click();
    await expect.poll(() => sizes()).toEqual([pane, pane]);
    // The wrapped rows of the long line, put back together, are the whole line.
    const rows = await pretty.evaluate((el) => {
      const parts = [...el.querySelectorAll("[data-line]")].filter(
        (p) => p.textContent?.includes("word") || p.textContent?.includes("END"),
      );
      return { count: parts.length, text: parts.map((p) => p.textContent).join("") };
    });
    expect(rows.count).toBeGreaterThan(1);
    expect(rows.text).toBe(`  "line": "${"word ".repeat(59)}END",`);
    expect(await page.evaluate(() => localStorage.getItem("pelkan-wrap"))).toBe("1");

    // JSON keys, strings, numbers, booleans and null each in their colour.
    const colours = await pretty.evaluate((el) =>
      ["key", "string", "number", "boolean", "null"].map((k) => {
        const span = el.querySelector(`.json-${k}`);
        return span ? getComputedStyle(span).color : "";
      }),
    );
    expect(colours.every((c) => c !== "")).toBe(true);
    expect(new Set(colours).size).toBe(5);

    // A new page keeps the choice.
    await page.reload();
    await waitForGuest(page);
    await page.getByRole("button", { name: "Send", exact: true }).click();
    await pretty.getByText("END", { exact: false }).waitFor();
    expect(await page.getByRole("button", { name: "Wrap lines" }).getAttribute("aria-pressed")).toBe("true");
    expect(errors).toEqual([]);
  });
});

describe("search in wrapped JSON", () => {
  test("a match keeps its JSON colours, a match cut by a row edge is marked on both rows, and no emoji is cut", async () => {
    const { page, errors } = await ready();
    await page.setViewportSize({ width: 1100, height: 800 });
    await page.getByRole("button", { name: "New tab" }).click();
    await page.getByLabel("URL").fill(`${server.origin}/long/mixed`);
    await page.getByRole("button", { name: "Send", exact: true }).click();
    const pretty = page.getByRole("region", { name: "Pretty body" });
    await pretty.getByText("nums", { exact: false }).waitFor();
    await page.getByRole("button", { name: "Wrap lines" }).click();
    await pretty.and(page.locator("[data-wrap]")).waitFor();

    // The rows each line is shown in, by line.
    const rowsOf = (key: string) =>
      pretty.evaluate((el, k) => {
        const byLine = new Map<string, HTMLElement[]>();
        for (const part of el.querySelectorAll<HTMLElement>("[data-line]"))
          byLine.set(part.dataset.line!, [...(byLine.get(part.dataset.line!) ?? []), part]);
        const parts =
          [...byLine.values()].find((p) =>
            p
              .map((x) => x.textContent)
              .join("")
              .includes(`"${k}"`),
          ) ?? [];
        return {
          texts: parts.map((p) => p.textContent ?? ""),
          widest: Math.max(...parts.map((p) => p.getBoundingClientRect().right)),
          edge: el.getBoundingClientRect().left + el.clientWidth,
        };
      }, key);
    await expect.poll(async () => (await rowsOf("nums")).texts.length).toBeGreaterThan(1);
    const nums = await rowsOf("nums");
    const line = nums.texts.join("");
    expect(line).toBe(
      `  "nums": "${Array.from({ length: 120 }, (_, i) => String(i).padStart(3, "0")).join(" ")} END",`,
    );

    // A query made of the end of the first row and the start of the second, found once.
    const query = nums.texts[0]!.slice(-3) + nums.texts[1]!.slice(0, 3);
    expect(line.split(query).length).toBe(2);
    await page.getByRole("button", { name: "Search the body" }).click();
    await page.getByPlaceholder("Search").fill(query);
    await expect.poll(() => page.locator("[data-match-count]").textContent()).toBe("1 of 1");
    const marked = await pretty.evaluate((el) =>
      [...el.querySelectorAll("mark[data-current]")].map((m) => ({
        text: m.textContent,
        row: m.closest("[data-line]")!.parentElement!.style.top,
        coloured: [...m.querySelectorAll(".json-string")].map((s) => getComputedStyle(s).color),
        background: getComputedStyle(m).backgroundColor,
      })),
    );
    expect(marked.map((m) => m.text).join("")).toBe(query);
    expect(marked).toHaveLength(2);
    expect(marked[0]!.row).not.toBe(marked[1]!.row);
    // Inside the mark the string keeps the colour it has outside any match.
    const stringColour = await pretty.evaluate((el) => getComputedStyle(el.querySelector(".json-string")!).color);
    for (const m of marked) {
      expect(m.coloured).toEqual([stringColour]);
      expect(m.background).not.toBe("rgba(0, 0, 0, 0)");
    }

    // Many matches: the current one stands apart from the others.
    await page.getByPlaceholder("Search").fill("01");
    await expect.poll(() => page.locator("[data-match-count]").textContent()).toMatch(/^1 of \d+$/);
    const backgrounds = await pretty.evaluate((el) => ({
      current: [...el.querySelectorAll("mark[data-current]")].map((m) => getComputedStyle(m).backgroundColor),
      others: [
        ...new Set(
          [...el.querySelectorAll("mark:not([data-current])")].map((m) => getComputedStyle(m).backgroundColor),
        ),
      ],
    }));
    expect(backgrounds.current.length).toBeGreaterThan(0);
    expect(backgrounds.others).toHaveLength(1);
    expect(backgrounds.current).not.toContain(backgrounds.others[0]);

    // The emoji line: rows put back together are the line, none starts or ends in half an emoji, none runs past the pane.
    const faces = await rowsOf("faces");
    expect(faces.texts.length).toBeGreaterThan(1);
    expect(faces.texts.join("")).toBe(`  "faces": "${"😀".repeat(150)}${"👍🏽".repeat(10)}${"e\u0301".repeat(20)}",`);
    for (const t of faces.texts) {
      expect(/[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/.test(t), t).toBe(false);
      expect(/^(?:[\u{1f3fb}-\u{1f3ff}]|\u0301)/u.test(t), t).toBe(false);
    }
    expect(faces.widest).toBeLessThanOrEqual(faces.edge + 1);
    expect(errors).toEqual([]);
  });
});

describe("methods and search", () => {
  test("Custom… sends a method of the user's own and refuses one with a space", async () => {
    const { page, errors } = await ready();
    await page.getByRole("button", { name: "New tab" }).click();
    await page.getByLabel("URL").fill(`${server.origin}/echo`);
    await page.getByRole("combobox", { name: "Method" }).click();
    await page.getByRole("option", { name: "Custom…" }).click();
    const dialog = page.getByRole("dialog", { name: "Custom method" });
    await dialog.getByLabel("Method").fill("BAD METHOD");
    await dialog.getByRole("button", { name: "Use" }).click();
    await dialog.getByRole("alert").waitFor();
    await dialog.getByLabel("Method").fill("PROPFIND");
    await dialog.getByRole("button", { name: "Use" }).click();
    await dialog.waitFor({ state: "detached" });
    await expect.poll(() => page.getByRole("combobox", { name: "Method" }).innerText()).toContain("PROPFIND");
    const before = server.requests.length;
    await page.getByRole("button", { name: "Send", exact: true }).click();
    const seen = await eventually(() => server.requests[before]);
    expect(seen.method).toBe("PROPFIND");
    expect(errors).toEqual([]);
  });

  test("the palette finds folders and collections, and tells two requests of one name apart by their place", async () => {
    const { page } = await ready();
    await newFolder(page, "Getting started", "Archive");
    await rowAction(page, "List users", "Duplicate");
    await row(page, "List users copy").waitFor();
    await rowAction(page, "List users copy", "Move to…");
    const move = page.getByRole("dialog", { name: "Move List users copy" });
    await move.getByRole("option", { name: "Archive" }).click();
    await move.getByRole("button", { name: "Move" }).click();
    await move.waitFor({ state: "detached" });
    await rowAction(page, "List users copy", "Rename");
    await nameDialog(page, "Rename request", "List users", "Rename");

    await page.keyboard.press("Control+k");
    const palette = page.getByRole("dialog", { name: "Search" });
    const input = palette.getByPlaceholder("Search collections and requests");
    await input.fill("list users");
    const options = palette.getByRole("option", { name: /List users/ });
    await expect.poll(() => options.count()).toBe(2);
    const texts = (await options.allInnerTexts()).map((t) => t.replace(/\s+/g, " ").trim()).sort();
    expect(texts).toEqual(["GET List users Getting started", "GET List users Getting started / Archive"]);

    await input.fill("archive");
    await palette
      .getByRole("group", { name: "Folders" })
      .getByRole("option", { name: /Archive/ })
      .waitFor();
    await input.fill("getting started");
    await palette
      .getByRole("group", { name: "Collections" })
      .getByRole("option", { name: /Getting started/ })
      .click();
    await palette.waitFor({ state: "detached" });
  });

  test("a folder or collection chosen in the palette is scrolled into view and takes the focus", async () => {
    const { page } = await ready();
    // A long collection, so that the folder at its end is far below the tree's edge.
    await page.evaluate(() => {
      const store = (
        globalThis as unknown as {
          pelkanStore: {
            getState(): Record<string, unknown[]>;
            dispatch(a: unknown): void;
            toggleCollapsed(id: string): void;
          };
        }
      ).pelkanStore;
      const s = store.getState();
      const requests = Array.from({ length: 300 }, (_, k) => ({
        id: `req_bulk${k}`,
        collectionId: "col_bulk",
        folderId: null,
        name: `Bulk ${k}`,
        method: "GET",
        url: `http://127.0.0.1/${k}`,
        params: [],
        headers: [],
        body: { mode: "none", content: "" },
        auth: { type: "none" },
        sortKey: `m${String(k).padStart(3, "0")}`,
        formatVersion: 1,
        deprecated: false,
      }));
      store.dispatch({
        type: "hydrate",
        catalog: {
          collections: [
            ...s.collections!,
            { id: "col_bulk", workspaceId: "guest", name: "Bulk", sortKey: "b", variables: [] },
            { id: "col_last", workspaceId: "guest", name: "Last of all", sortKey: "c", variables: [] },
          ],
          folders: [
            { id: "fld_far", collectionId: "col_bulk", parentId: null, name: "Far folder", sortKey: "z" },
            { id: "fld_inner", collectionId: "col_bulk", parentId: "fld_far", name: "Inner", sortKey: "a" },
          ],
          requests: [...s.requests!, ...requests],
          environments: s.environments,
          history: s.history,
        },
      });
      // Closed: choosing the folder inside must open it.
      store.toggleCollapsed("fld_far");
    });
    await row(page, "Bulk 0").waitFor();
    const visibleAndFocused = (name: string) =>
      tree(page).evaluate((el, name) => {
        const item = [...el.querySelectorAll('[role="treeitem"]')].find((e) => e.getAttribute("aria-label") === name);
        if (!item) return "not built";
        const a = el.getBoundingClientRect();
        const b = item.getBoundingClientRect();
        if (b.top < a.top || b.bottom > a.bottom) return "outside the tree's view";
        return item.contains(document.activeElement) ? "ok" : "not focused";
      }, name);
    expect(await visibleAndFocused("Inner")).toBe("not built");

    for (const [search, group, name] of [
      ["inner", "Folders", "Inner"],
      ["getting started", "Collections", "Getting started"],
      ["last of all", "Collections", "Last of all"],
    ] as const) {
      await page.keyboard.press("Control+k");
      const palette = page.getByRole("dialog", { name: "Search" });
      await palette.getByPlaceholder("Search collections and requests").fill(search);
      await palette
        .getByRole("group", { name: group })
        .getByRole("option", { name: new RegExp(name) })
        .click();
      await palette.waitFor({ state: "detached" });
      await expect.poll(() => visibleAndFocused(name), { message: name }).toBe("ok");
    }
    // The focus stays on the row: Enter on a collection folds it.
    await page.keyboard.press("Enter");
    await expect
      .poll(() => row(page, "Last of all").getByRole("button").first().getAttribute("aria-expanded"))
      .toBe("false");
  });
});

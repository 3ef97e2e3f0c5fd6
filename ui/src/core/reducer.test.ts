import { beforeEach, describe, expect, test } from "vitest";
import { reduce } from "./reducer";
import { makeTab, newDraft, resetTabCounter, type ResponseRecord, type State } from "./state";
import { collection, environment, folder, historyEntry, request, run, tabOf, workspaceState } from "./testing";

beforeEach(() => resetTabCounter());

const response: ResponseRecord = {
  status: 200,
  headers: [],
  body: "",
  encoding: "utf-8",
  timeMs: 1,
  phases: [],
  sizeBytes: 0,
  location: "",
};

function withTabs(n: number, active: number): State {
  const requests = Array.from({ length: n }, (_, i) => request(`r${i}`));
  let s = workspaceState({ requests });
  for (const r of requests) s = reduce(s, { type: "open-tab", tab: tabOf(r) });
  return reduce(s, { type: "focus-tab", tabId: s.tabs[active]!.id });
}

describe("closing tabs", () => {
  test.each([
    ["the active middle tab activates its right neighbour", 3, 1, "tab_3"],
    ["the active last tab activates the new last tab", 3, 2, "tab_2"],
    ["the only tab leaves no active tab", 1, 0, null],
  ])("%s", (_name, n, active, expected) => {
    const s = withTabs(n, active);
    const next = reduce(s, { type: "close-tabs", tabIds: [s.tabs[active]!.id] });
    expect(next.activeTabId).toBe(expected);
  });

  test("closing a tab that is not active keeps the active one", () => {
    const s = withTabs(3, 0);
    expect(reduce(s, { type: "close-tabs", tabIds: ["tab_2"] }).activeTabId).toBe("tab_1");
  });

  test("blank tabs are not remembered; only the ten most recent are", () => {
    let s = workspaceState({});
    s = reduce(s, { type: "open-tab", tab: makeTab(newDraft("col"), { dirty: true }) });
    s = reduce(s, { type: "close-tabs", tabIds: [s.tabs[0]!.id] });
    expect(s.closedTabs).toEqual([]);
    for (let i = 0; i < 11; i++) {
      const tab = makeTab({ ...newDraft("col"), url: `http://h/${i}` });
      s = run(s, { type: "open-tab", tab }, { type: "close-tabs", tabIds: [tab.id] });
    }
    expect(s.closedTabs).toHaveLength(10);
    expect(s.closedTabs[0]!.draft.url).toBe("http://h/10");
    expect(s.closedTabs[9]!.draft.url).toBe("http://h/1");
  });

  test("two tabs of the same request leave one entry (the later one), without response or error", () => {
    const r = request("r");
    let s = workspaceState({ requests: [r] });
    const a = tabOf(r, { response });
    const b = tabOf(r, { dirty: true });
    // Two tabs of one request can only arise through duplicate-tab or restore.
    s = reduce(s, { type: "restore-tabs", tabs: [a, b], activeTabId: a.id, environmentId: "" });
    s = run(s, { type: "close-tabs", tabIds: [a.id] }, { type: "close-tabs", tabIds: [b.id] });
    expect(s.closedTabs.map((t) => t.id)).toEqual([b.id]);
    s = reduce(s, { type: "reopen-tabs", tabs: [a] });
    expect(s.closedTabs).toEqual([]);
    expect(s.tabs[0]!.response).toBe(response);
  });
});

describe("reopening", () => {
  test("a tab whose request was deleted comes back as a dirty unsaved draft", () => {
    const r = request("r");
    let s = workspaceState({ requests: [r] });
    const tab = tabOf(r);
    s = run(s, { type: "open-tab", tab }, { type: "request-remove", id: "r" });
    expect(s.tabs).toEqual([]);
    s = reduce(s, { type: "reopen-tabs", tabs: [s.closedTabs[0]!] });
    expect(s.tabs[0]).toMatchObject({ dirty: true, name: "r" });
    expect(s.tabs[0]).not.toHaveProperty("requestId");
    expect(s.activeTabId).toBe(tab.id);
  });

  test("a clean tab of a changed request shows the request's current content; a dirty one keeps its own", () => {
    const r = request("r", { url: "http://h/old" });
    let s = workspaceState({ requests: [r] });
    const clean = tabOf(r);
    const dirty = { ...tabOf(r), dirty: true, draft: { ...clean.draft, url: "http://h/mine" } };
    s = reduce(s, { type: "request-upsert", request: { ...r, name: "Renamed", url: "http://h/new" } });
    const a = reduce(s, { type: "reopen-tabs", tabs: [clean] }).tabs[0]!;
    expect([a.name, a.draft.url]).toEqual(["Renamed", "http://h/new"]);
    const b = reduce(s, { type: "reopen-tabs", tabs: [dirty] }).tabs[0]!;
    expect([b.name, b.draft.url]).toEqual(["r", "http://h/mine"]);
  });

  test("reopening a tab whose request is open focuses the open tab from any mode", () => {
    const r = request("r");
    let s = workspaceState({ requests: [r] });
    const open = tabOf(r);
    s = run(s, { type: "open-tab", tab: open }, { type: "mode", mode: "settings" });
    s = reduce(s, { type: "reopen-tabs", tabs: [tabOf(r)] });
    expect(s.tabs).toHaveLength(1);
    expect([s.activeTabId, s.mode]).toEqual([open.id, "collections"]);
  });
});

describe("opening and duplicating tabs", () => {
  test("opening a request that has a tab focuses it, switching from environments to collections", () => {
    const r = request("r");
    let s = workspaceState({ requests: [r, request("q")] });
    const first = tabOf(r);
    s = run(
      s,
      { type: "open-tab", tab: first },
      { type: "open-tab", tab: tabOf(request("q")) },
      { type: "mode", mode: "environments" },
    );
    s = reduce(s, { type: "open-tab", tab: tabOf(r) });
    expect(s.tabs).toHaveLength(2);
    expect([s.activeTabId, s.mode]).toEqual([first.id, "collections"]);
    expect(reduce({ ...s, mode: "history" }, { type: "open-tab", tab: tabOf(r) }).mode).toBe("history");
  });

  test("duplicate-tab after an id that is not open puts the copy first", () => {
    const s = withTabs(2, 0);
    const copy = makeTab(newDraft("col"));
    const next = reduce(s, { type: "duplicate-tab", after: "tab_99", tab: copy });
    expect(next.tabs.map((t) => t.id)).toEqual([copy.id, "tab_1", "tab_2"]);
    expect(next.activeTabId).toBe(copy.id);
  });
});

describe("removals", () => {
  test("deleting a collection closes its dirty open tab, which reopens as a draft without requestId", () => {
    const r = request("r");
    let s = workspaceState({
      collections: [collection("col")],
      folders: [folder("f", null)],
      requests: [r, request("other", { collectionId: "x" })],
    });
    s = run(
      s,
      { type: "open-tab", tab: tabOf(r) },
      { type: "patch-draft", tabId: "tab_1", patch: { url: "http://h/edited" } },
    );
    s = reduce(s, { type: "collection-remove", id: "col" });
    expect([s.collections, s.folders, s.tabs]).toEqual([[], [], []]);
    expect(s.requests.map((x) => x.id)).toEqual(["other"]);
    s = reduce(s, { type: "reopen-tabs", tabs: [s.closedTabs[0]!] });
    expect(s.tabs[0]).toMatchObject({ dirty: true, draft: { url: "http://h/edited" } });
    expect(s.tabs[0]).not.toHaveProperty("requestId");
  });

  test("removing a folder removes its whole subtree and the requests in it", () => {
    const folders = [folder("a", null), folder("b", "a"), folder("c", "b"), folder("d", null)];
    const requests = [
      request("in-a", { folderId: "a" }),
      request("in-c", { folderId: "c" }),
      request("in-d", { folderId: "d" }),
      request("top"),
    ];
    const s = reduce(workspaceState({ folders, requests }), { type: "folder-remove", id: "a" });
    expect(s.folders.map((f) => f.id)).toEqual(["d"]);
    expect(s.requests.map((r) => r.id)).toEqual(["in-d", "top"]);
  });

  test("removing the active environment activates the first remaining one of the workspace", () => {
    const envs = [environment("e1"), environment("x", [], { workspaceId: "other" }), environment("e2")];
    let s = workspaceState({ environments: envs });
    expect(s.environmentId).toBe("e1");
    s = reduce(s, { type: "environment-remove", id: "e1" });
    expect(s.environmentId).toBe("e2");
    expect(reduce(s, { type: "environment-remove", id: "e2" }).environmentId).toBe("");
  });
});

describe("sending and history", () => {
  test("send-ok with 500 entries keeps 500, the new one first", () => {
    const history = Array.from({ length: 500 }, (_, i) => historyEntry(`h${i}`));
    let s = workspaceState({ history, requests: [request("r")] });
    s = run(s, { type: "open-tab", tab: tabOf(request("r")) }, { type: "send-start", tabId: "tab_1" });
    s = reduce(s, { type: "send-ok", tabId: "tab_1", response, entry: historyEntry("new") });
    expect(s.history).toHaveLength(500);
    expect(s.history[0]!.id).toBe("new");
    expect(s.history[499]!.id).toBe("h498");
  });

  test("cancel-ready after the send finished changes nothing", () => {
    let s = workspaceState({ requests: [request("r")] });
    s = run(
      s,
      { type: "open-tab", tab: tabOf(request("r")) },
      { type: "send-start", tabId: "tab_1" },
      { type: "send-idle", tabId: "tab_1" },
    );
    expect(reduce(s, { type: "cancel-ready", tabId: "tab_1" })).toBe(s);
  });

  test("send-fail clears the previous response; send-idle keeps it", () => {
    let s = workspaceState({ requests: [request("r")] });
    s = run(
      s,
      { type: "open-tab", tab: tabOf(request("r")) },
      { type: "send-start", tabId: "tab_1" },
      { type: "send-ok", tabId: "tab_1", response },
    );
    const idle = run(s, { type: "send-start", tabId: "tab_1" }, { type: "send-idle", tabId: "tab_1" });
    expect(idle.tabs[0]!.response).toBe(response);
    expect(idle.tabs[0]!.cancelled).toBe(true);
    // The next send is no longer a cancelled one, and it knows when it started.
    expect(reduce(idle, { type: "send-start", tabId: "tab_1", at: 1234 }).tabs[0]).toMatchObject({
      cancelled: false,
      sentAt: 1234,
    });
    const failed = run(
      s,
      { type: "send-start", tabId: "tab_1" },
      { type: "send-fail", tabId: "tab_1", error: { code: "upstream", message: "x" } },
    );
    expect(failed.tabs[0]).toMatchObject({ response: null, error: { code: "upstream" }, sending: false });
  });
});

describe("drafts, imports and upserts", () => {
  test("patch-draft dirties the tab, takes a new name, and unmarks a seeded request", () => {
    const r = request("r", { seeded: true });
    let s = workspaceState({ requests: [r] });
    s = run(s, { type: "open-tab", tab: tabOf(r) }, { type: "patch-draft", tabId: "tab_1", patch: { name: "New" } });
    expect(s.tabs[0]).toMatchObject({ dirty: true, name: "New", draft: { name: "New" } });
    expect(s.requests[0]!.seeded).toBe(false);
  });

  test("import-apply adds only documents with new, non-empty ids", () => {
    const s = workspaceState({ requests: [request("r", { name: "mine" })] });
    const next = reduce(s, {
      type: "import-apply",
      collections: [collection("col", { name: "theirs" }), collection("c2")],
      folders: [],
      requests: [request("r", { name: "theirs" }), request(""), request("r2"), request("r2")],
      environments: [],
    });
    expect(next.collections.map((c) => c.name)).toEqual(["col", "c2"]);
    expect(next.requests.map((r) => [r.id, r.name])).toEqual([
      ["r", "mine"],
      ["r2", "r2"],
    ]);
  });

  test("upsert with replaceId drops the replaced document and appends the new one", () => {
    const s = workspaceState({ environments: [environment("tmp_env_1"), environment("e2")] });
    const next = reduce(s, { type: "environment-upsert", environment: environment("env_9"), replaceId: "tmp_env_1" });
    expect(next.environments.map((e) => e.id)).toEqual(["e2", "env_9"]);
  });

  test.each<
    [string, "collections" | "history" | "environments" | "settings", "request" | "collections", string | null]
  >([
    ["environments keeps the revealed secret", "environments", "request", "e:0"],
    ["settings hides it", "settings", "request", null],
    ["collections hides it", "collections", "collections", null],
    ["history hides it", "history", "collections", null],
  ])("mode: %s", (_name, mode, pane, revealed) => {
    const s = run(workspaceState({}), { type: "reveal", key: "e:0" }, { type: "mobile", pane: "response" });
    const next = reduce(s, { type: "mode", mode });
    expect([next.mode, next.mobilePane, next.revealedSecret]).toEqual([mode, pane, revealed]);
  });

  test.each<[string, string, string]>([
    ["an active environment that is still there stays", "b", "b"],
    ["a vanished one gives way to the first of the workspace", "gone", "b"],
    ["none set takes the first of the workspace", "", "b"],
  ])("hydrate: %s", (_name, before, after) => {
    const s = { ...workspaceState({}), environmentId: before };
    const environments = [environment("a", [], { workspaceId: "w2" }), environment("b"), environment("c")];
    const next = reduce(s, {
      type: "hydrate",
      catalog: { collections: [], folders: [], requests: [], environments, history: [] },
    });
    expect(next.environmentId).toBe(after);
  });

  test("restore-tabs takes the stored environment only when it exists", () => {
    const s = workspaceState({ environments: [environment("a"), environment("b")] });
    expect(s.environmentId).toBe("a");
    const tab = makeTab(newDraft(""));
    expect(
      reduce(s, { type: "restore-tabs", tabs: [tab], activeTabId: tab.id, environmentId: "b" }).environmentId,
    ).toBe("b");
    const kept = reduce(s, { type: "restore-tabs", tabs: [tab], activeTabId: tab.id, environmentId: "gone" });
    expect([kept.environmentId, kept.activeTabId, kept.tabs.length]).toEqual(["a", tab.id, 1]);
  });

  test("an unknown action type leaves the state as it is", () => {
    const s = workspaceState({});
    expect(reduce(s, { type: "no-such-action" } as never)).toBe(s);
  });
});

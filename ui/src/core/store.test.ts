import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { Workspace } from "./documents";
import { NativeError, setTransport, type Transport } from "./native";
import { resetTabCounter } from "./state";
import { createStore, SAVE_NOTICE_ID, type Notice, type StoreDeps } from "./store";
import { collection, environment, historyEntry, request, variable } from "./testing";
import { readWorkspace, type LoadedCatalog } from "./workspace";

interface Meta {
  samplesSeeded: boolean;
  activeTabId: string | null;
  environmentId: string;
}

function memoryStorage(): Storage {
  const m = new Map<string, string>();
  return {
    getItem: (k) => m.get(k) ?? null,
    setItem: (k, v) => void m.set(k, v),
    removeItem: (k) => void m.delete(k),
    clear: () => m.clear(),
    key: () => null,
    get length() {
      return m.size;
    },
  };
}

/** A Save that the test finishes by hand. */
function manualSave() {
  const calls: { workspace: Workspace; at: number; finish: (error?: Error) => void }[] = [];
  const save = (workspace: Workspace) =>
    new Promise<void>((resolve, reject) => {
      calls.push({ workspace, at: Date.now(), finish: (e) => (e ? reject(e) : resolve()) });
    });
  return { calls, save };
}

function setup(deps: Partial<StoreDeps> = {}) {
  const notices: Notice[] = [];
  const saves = manualSave();
  const store = createStore({
    notify: (n) => notices.push(n),
    storage: memoryStorage(),
    save: saves.save,
    freeze: true,
    ...deps,
  });
  return { store, notices, saves };
}

const loaded = (w: Partial<Workspace>): LoadedCatalog =>
  readWorkspace({
    collections: [],
    folders: [],
    requests: [],
    environments: [],
    history: [],
    tabs: [],
    meta: null,
    ...w,
  });

beforeEach(() => {
  vi.useFakeTimers();
  resetTabCounter();
});
afterEach(() => {
  vi.useRealTimers();
  setTransport(undefined);
});

describe("save queue", () => {
  test("ten changes during one Save lead to one more Save with the last state, 250 ms after the first returned", async () => {
    const { store, saves } = setup();
    store.enterGuest(loaded({ requests: [request("r")], meta: { samplesSeeded: true } }));
    await vi.advanceTimersByTimeAsync(0);
    expect(saves.calls).toHaveLength(1);
    for (let i = 0; i < 10; i++) store.createCollection(`c${i}`);
    await vi.advanceTimersByTimeAsync(1000);
    expect(saves.calls).toHaveLength(1);
    const returned = Date.now();
    saves.calls[0]!.finish();
    await vi.advanceTimersByTimeAsync(249);
    expect(saves.calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(saves.calls).toHaveLength(2);
    expect(saves.calls[1]!.at - returned).toBe(250);
    expect((saves.calls[1]!.workspace.collections as { name: string }[]).map((c) => c.name)).toContain("c9");
    saves.calls[1]!.finish();
    await vi.advanceTimersByTimeAsync(1000);
    expect(saves.calls).toHaveLength(2);
    expect(store.getState().lastSave).toBe("ok");
  });

  test("a Save failing twice in a row shows its notice under one id", async () => {
    const { store, saves, notices } = setup();
    store.enterGuest(loaded({ requests: [request("r")], meta: { samplesSeeded: true } }));
    await vi.advanceTimersByTimeAsync(0);
    saves.calls[0]!.finish(new NativeError("disk full"));
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getState().lastSave).toBe("error");
    store.createCollection("again");
    await vi.advanceTimersByTimeAsync(0);
    saves.calls[1]!.finish(new NativeError("disk full"));
    await vi.advanceTimersByTimeAsync(0);
    expect(notices.map((n) => [n.id, n.message])).toEqual([
      [SAVE_NOTICE_ID, "Your changes were not saved. disk full"],
      [SAVE_NOTICE_ID, "Your changes were not saved. disk full"],
    ]);
    // The newest state is written by the next change.
    store.createCollection("third");
    await vi.advanceTimersByTimeAsync(0);
    expect((saves.calls[2]!.workspace.collections as { name: string }[]).map((c) => c.name)).toEqual([
      "again",
      "third",
    ]);
  });

  test("a key ring that refuses a save holds later saves until the user asks, keeping every change", async () => {
    const { store, saves, notices } = setup();
    store.enterGuest(loaded({ requests: [request("r")], meta: { samplesSeeded: true } }));
    await vi.advanceTimersByTimeAsync(0);
    const sentence = "This computer\u2019s keyring is locked; unlock it, then try again.";
    saves.calls[0]!.finish(new NativeError(sentence, "locked"));
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getState().lastSave).toBe("error");
    expect(notices).toHaveLength(1);
    expect(notices[0]).toMatchObject({
      id: SAVE_NOTICE_ID,
      kind: "error",
      message: `Your changes were not saved. ${sentence}`,
      action: { label: "Try again" },
    });

    // Edits, tab changes and sends do not knock on the key ring again.
    store.createCollection("kept");
    store.openRequest("r");
    store.patchDraft({ url: "http://h/edited" });
    await vi.advanceTimersByTimeAsync(5000);
    expect(saves.calls).toHaveLength(1);
    expect(notices).toHaveLength(1);

    // "Try again" writes the state as it now stands.
    notices[0]!.action!.run();
    await vi.advanceTimersByTimeAsync(0);
    expect(saves.calls).toHaveLength(2);
    expect((saves.calls[1]!.workspace.collections as { name: string }[]).map((c) => c.name)).toEqual(["kept"]);
    saves.calls[1]!.finish(new NativeError(sentence, "locked"));
    await vi.advanceTimersByTimeAsync(0);
    expect(notices.map((n) => n.id)).toEqual([SAVE_NOTICE_ID, SAVE_NOTICE_ID]);

    // Saving a tab is asking too; once the key ring answers, saving goes on as before.
    store.createCollection("later");
    await vi.advanceTimersByTimeAsync(5000);
    expect(saves.calls).toHaveLength(2);
    store.save();
    await vi.advanceTimersByTimeAsync(0);
    expect(saves.calls).toHaveLength(3);
    saves.calls[2]!.finish();
    await vi.advanceTimersByTimeAsync(300);
    expect(store.getState().lastSave).toBe("ok");
    store.createCollection("after");
    await vi.advanceTimersByTimeAsync(300);
    expect(saves.calls).toHaveLength(4);
  });

  test("nothing is saved before enterGuest, and view-only changes are not saved", async () => {
    const { store, saves } = setup();
    store.setPalette(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(saves.calls).toHaveLength(0);
    store.enterGuest(loaded({ requests: [request("r")], meta: { samplesSeeded: true } }));
    await vi.advanceTimersByTimeAsync(0);
    saves.calls[0]!.finish();
    await vi.advanceTimersByTimeAsync(500);
    store.setPalette(false);
    store.toggleCollapsed("col");
    await vi.advanceTimersByTimeAsync(500);
    expect(saves.calls).toHaveLength(1);
  });
});

describe("enterGuest", () => {
  test("a first run seeds the samples, opens List users and saves samplesSeeded at once", async () => {
    const { store, saves } = setup();
    store.enterGuest(loaded({}));
    const s = store.getState();
    expect(s.requests.map((r) => r.name)).toEqual(["List users", "Create a post", "Get a post"]);
    expect(s.environmentId).toBe("seed_env_guest");
    expect(s.tabs.map((t) => [t.name, t.requestId])).toEqual([["List users", "seed_get_guest"]]);
    expect(s.activeTabId).toBe(s.tabs[0]!.id);
    await vi.advanceTimersByTimeAsync(0);
    expect((saves.calls[0]!.workspace.meta as Meta).samplesSeeded).toBe(true);
    const post = s.requests[1]!;
    expect(JSON.parse(post.body.content)).toEqual({
      title: "Hello from Pelkan",
      body: "My first POST request",
      userId: 1,
    });
    expect(post.body.content.split("\n")).toHaveLength(5);
  });

  test("samples are never seeded again once the flag is set, even with no requests left", () => {
    const { store } = setup();
    store.enterGuest(loaded({ collections: [collection("seed_col_guest")], meta: { samplesSeeded: true } }));
    expect(store.getState().requests).toEqual([]);
    expect(store.getState().tabs).toEqual([]);
  });

  test("stored requests without the flag load as they are and the next save writes samplesSeeded false", async () => {
    const { store, saves } = setup();
    store.enterGuest(loaded({ requests: [request("mine")], meta: {} }));
    expect(store.getState().requests.map((r) => r.id)).toEqual(["mine"]);
    await vi.advanceTimersByTimeAsync(0);
    expect((saves.calls[0]!.workspace.meta as Meta).samplesSeeded).toBe(false);
  });

  test("seeding keeps documents a workspace already holds", () => {
    const { store } = setup();
    store.enterGuest(
      loaded({
        collections: [collection("old")],
        environments: [environment("env_old")],
        history: [historyEntry("h")],
      }),
    );
    const s = store.getState();
    expect(s.collections.map((c) => c.id)).toEqual(["seed_col_guest", "old"]);
    expect(s.environments.map((e) => e.id)).toEqual(["seed_env_guest", "env_old"]);
    expect(s.history.map((h) => h.id)).toEqual(["h"]);
  });

  test.each<[string, string | null, string, number, string]>([
    ["the stored active tab", "tab_8", "e2", 1, "e2"],
    ["an unknown active tab falls back to the first", "tab_99", "gone", 0, "e1"],
  ])("restoring tabs: %s", (_name, activeTabId, environmentId, activeIndex, env) => {
    const { store } = setup();
    const r = request("r");
    const draft = { ...r, name: "Draft" };
    store.enterGuest(
      loaded({
        requests: [r],
        environments: [environment("e1"), environment("e2")],
        tabs: [
          { id: "tab_7", requestId: "r", name: "R", dirty: false, draft },
          { id: "tab_8", name: "New", dirty: true, draft },
        ],
        meta: { samplesSeeded: true, activeTabId, environmentId },
      }),
    );
    const s = store.getState();
    expect(s.tabs.map((t) => [t.id, t.name, t.dirty, t.requestId])).toEqual([
      ["tab_1", "R", false, "r"],
      ["tab_2", "New", true, undefined],
    ]);
    expect(s.activeTabId).toBe(s.tabs[activeIndex]!.id);
    expect(s.environmentId).toBe(env);
  });
});

describe("operations", () => {
  test("closing dirty tabs offers Undo, which reopens them in order", () => {
    const { store, notices } = setup();
    store.enterGuest(loaded({ requests: [request("a"), request("b")], meta: { samplesSeeded: true } }));
    store.openRequest("a");
    store.patchDraft({ url: "http://h/changed" });
    store.openRequest("b");
    store.patchDraft({ url: "http://h/other" });
    store.newRequest(); // blank: never mentioned
    const ids = store.getState().tabs.map((t) => t.id);
    store.closeTabs([ids[0]!]);
    expect(notices.at(-1)?.message).toBe("Closed a without saving");
    store.closeTabs(ids.slice(1));
    const last = notices.at(-1)!;
    expect(last.message).toBe("Closed b without saving");
    last.action!.run();
    expect(store.getState().tabs.map((t) => t.name)).toEqual(["b"]);
  });

  test("closing several dirty tabs names their count", () => {
    const { store, notices } = setup();
    store.enterGuest(loaded({ requests: [request("a"), request("b")], meta: { samplesSeeded: true } }));
    for (const id of ["a", "b"]) {
      store.openRequest(id);
      store.patchDraft({ method: "POST" });
    }
    store.closeTabs(store.getState().tabs.map((t) => t.id));
    expect(notices.at(-1)).toMatchObject({ message: "Closed 2 tabs without saving", action: { label: "Undo" } });
    notices.at(-1)!.action!.run();
    expect(store.getState().tabs.map((t) => t.name)).toEqual(["a", "b"]);
  });

  test("save names a blank draft Untitled under a new req_ id", () => {
    const { store, notices } = setup();
    store.enterGuest(
      loaded({ collections: [collection("col")], requests: [request("x")], meta: { samplesSeeded: true } }),
    );
    store.newRequest();
    store.patchDraft({ name: "   ", url: "http://h/" });
    store.save();
    const s = store.getState();
    const saved = s.requests.at(-1)!;
    expect(saved.id).toMatch(/^req_[0-9a-f]{8}$/);
    expect(saved.name).toBe("Untitled");
    expect(s.tabs.at(-1)).toMatchObject({ dirty: false, requestId: saved.id, name: "Untitled" });
    expect(notices.at(-1)?.message).toBe("Saved");
  });

  test("importing an environment file adds it under a temporary id and makes it active; a bad file changes nothing", async () => {
    const { store } = setup();
    store.enterGuest(
      loaded({ requests: [request("r")], environments: [environment("e1")], meta: { samplesSeeded: true } }),
    );
    const before = store.getState();
    await expect(store.importEnvironment('{"name":"x","values":[{"key":"a"},{"key":"a"}]}')).rejects.toThrow(
      "Variable keys must be unique.",
    );
    expect(store.getState()).toBe(before);
    await store.importEnvironment('{"name":"Prod","values":[{"key":"a","value":"1"}]}');
    const s = store.getState();
    const added = s.environments.at(-1)!;
    expect(added).toMatchObject({ name: "Prod", workspaceId: "guest", variables: [{ key: "a", value: "1" }] });
    expect(added.id).toMatch(/^tmp_env_[0-9a-f]{8}$/);
    expect(s.environmentId).toBe(added.id);
  });

  test("the panel flag is read from and written to storage", () => {
    const storage = memoryStorage();
    storage.setItem("pelkan-panel", "0");
    const { store } = setup({ storage });
    expect(store.getState().panelOpen).toBe(false);
    store.setPanel(true);
    expect(storage.getItem("pelkan-panel")).toBe("1");
  });

  test("a new request tab has no unsaved changes until its first edit", () => {
    const { store } = setup();
    store.enterGuest(loaded({ meta: { samplesSeeded: true } }));
    store.newRequest();
    expect(store.getState().tabs.at(-1)!.dirty).toBe(false);
    store.patchDraft({ url: "http://h/typed" });
    expect(store.getState().tabs.at(-1)!.dirty).toBe(true);
  });

  test("openHistory rebuilds an unsaved entry in the first collection, or opens the saved request's current content", () => {
    const { store } = setup();
    const entry = historyEntry("h1", {
      snapshot: {
        method: "POST",
        url: "http://h/x",
        params: [],
        headers: [],
        body: { mode: "raw", content: "b" },
        auth: { type: "none" },
      },
    });
    const saved = historyEntry("h2", { requestId: "r", status: 404, timeMs: 5, sizeBytes: 9 });
    store.enterGuest(
      loaded({
        collections: [collection("other", { workspaceId: "w2" }), collection("mine")],
        requests: [request("r", { url: "http://h/now" })],
        history: [entry, saved],
        meta: { samplesSeeded: true },
      }),
    );
    store.openHistory("h1");
    let tab = store.getState().tabs.at(-1)!;
    expect(tab).toMatchObject({
      name: "http://h/x",
      historyMeta: { status: 200, timeMs: 10, sizeBytes: 100 },
      draft: { collectionId: "mine", sortKey: "z", body: { mode: "raw", content: "b" } },
    });
    expect(tab).not.toHaveProperty("requestId");
    expect(store.getState().mobilePane).toBe("response");
    store.openHistory("h2");
    tab = store.getState().tabs.at(-1)!;
    expect(tab).toMatchObject({
      name: "r",
      requestId: "r",
      draft: { url: "http://h/now" },
      historyMeta: { status: 404 },
    });
  });
});

/** A transport whose Send calls the test answers by hand. */
function sendTransport() {
  const pending = new Map<number, { resolve: (v: unknown) => void; reject: (e: unknown) => void }>();
  const cancelled: number[] = [];
  const transport: Transport = {
    call(id, method) {
      if (method !== "Send") return Promise.resolve(null);
      return new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
    },
    cancel(id) {
      cancelled.push(id);
    },
  };
  return { transport, pending, cancelled, last: () => [...pending.values()].at(-1)! };
}

const nativeResponse = {
  status: 201,
  headers: [{ name: "location", value: "/x" }],
  body: "{}",
  encoding: "utf-8",
  durationMs: 12.5,
  sizeBytes: 2,
  phases: [{ name: "Download", ms: 1 }],
};

describe("send flow", () => {
  function sendSetup() {
    const t = sendTransport();
    setTransport(t.transport);
    const ctx = setup();
    ctx.store.enterGuest(
      loaded({
        requests: [request("r", { url: "http://h/{{p}}" })],
        environments: [environment("e", [variable("p", "path")])],
        meta: { samplesSeeded: true },
      }),
    );
    ctx.store.openRequest("r");
    return { ...ctx, t };
  }

  test("a response lands in the tab and in the history, rounded to whole milliseconds", async () => {
    const { store, t } = sendSetup();
    store.send();
    expect(store.getState().tabs[0]!.sending).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    t.last().resolve(nativeResponse);
    await vi.advanceTimersByTimeAsync(0);
    const s = store.getState();
    expect(s.tabs[0]).toMatchObject({
      sending: false,
      cancelReady: false,
      response: { status: 201, timeMs: 13, location: "/x" },
    });
    expect(s.history[0]).toMatchObject({
      requestId: "r",
      status: 201,
      timeMs: 13,
      sizeBytes: 2,
      snapshot: { url: "http://h/{{p}}", auth: { type: "none" } },
    });
    expect(s.history[0]!.at).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  });

  test("a request sent with a bearer token leaves no auth in its history entry", async () => {
    const { store, t } = sendSetup();
    store.patchDraft({
      auth: { type: "bearer", token: "s3cret", hasValue: false, secretEdit: "set", secretOriginal: null },
    });
    store.send();
    await vi.advanceTimersByTimeAsync(0);
    t.last().resolve(nativeResponse);
    await vi.advanceTimersByTimeAsync(0);
    const entry = store.getState().history[0]!;
    expect(entry.snapshot.auth).toEqual({ type: "none" });
    expect(JSON.stringify(entry)).not.toContain("s3cret");
  });

  test("Cancel does nothing in the first 300 ms, then ends the send with no history entry", async () => {
    const { store, t } = sendSetup();
    store.send();
    await vi.advanceTimersByTimeAsync(299);
    store.cancel();
    expect(t.cancelled).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(store.getState().tabs[0]!.cancelReady).toBe(true);
    store.cancel();
    await vi.advanceTimersByTimeAsync(0);
    expect(t.cancelled).toHaveLength(1);
    expect(store.getState().tabs[0]).toMatchObject({ sending: false, response: null, error: null });
    expect(store.getState().history).toEqual([]);
  });

  test.each<[string, unknown, { code: string; message: string }]>([
    [
      "a kept code",
      { code: "timeout", message: "The request timed out." },
      { code: "timeout", message: "The request timed out." },
    ],
    [
      "any other code becomes upstream",
      { code: "tls", message: "Bad certificate." },
      { code: "upstream", message: "Bad certificate." },
    ],
    ["a plain failure", { message: "boom" }, { code: "upstream", message: "boom" }],
  ])("a native failure: %s", async (_name, failure, error) => {
    const { store, t } = sendSetup();
    store.send();
    await vi.advanceTimersByTimeAsync(0);
    t.last().reject(failure);
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getState().tabs[0]!.error).toEqual(error);
    expect(store.getState().history).toEqual([]);
  });

  test("a preparation failure is kept as upstream and nothing is sent", async () => {
    const { store, t } = sendSetup();
    store.patchDraft({ url: "{{nope}}" });
    store.send();
    await vi.advanceTimersByTimeAsync(0);
    expect(t.pending.size).toBe(0);
    expect(store.getState().tabs[0]!.error).toEqual({ code: "upstream", message: "Unknown variable '{{nope}}'." });
  });

  test("a URL holding a curl command is not sent", async () => {
    const { store, t } = sendSetup();
    store.patchDraft({ url: "  CURL\tlocalhost:3000/items" });
    store.send();
    await vi.advanceTimersByTimeAsync(0);
    expect(t.pending.size).toBe(0);
    expect(store.getState().tabs[0]!.sending).toBe(false);
  });

  test("closing a sending tab cancels its send", async () => {
    const { store, t } = sendSetup();
    store.send();
    await vi.advanceTimersByTimeAsync(0);
    store.closeTabs([store.getState().tabs[0]!.id]);
    expect(t.cancelled).toHaveLength(1);
    t.last().resolve(nativeResponse);
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getState().history).toEqual([]);
  });

  test("a tab closed while sending, brought back and sent again keeps only its new send", async () => {
    const { store, t } = sendSetup();
    store.send();
    const tab = store.getState().tabs[0]!;
    store.closeTabs([tab.id]);
    store.reopenTabs([tab]);
    store.send();
    // The first send's cancellation settles after the second one started.
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getState().tabs[0]).toMatchObject({ id: tab.id, sending: true });
    await vi.advanceTimersByTimeAsync(300);
    expect(store.getState().tabs[0]!.cancelReady).toBe(true);
    t.last().resolve(nativeResponse);
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getState().tabs[0]).toMatchObject({ sending: false, response: { status: 201 } });
    expect(store.getState().history).toHaveLength(1);
  });

  test("deleting the request of a sending tab closes the tab and cancels its send", async () => {
    const { store, t } = sendSetup();
    store.send();
    await vi.advanceTimersByTimeAsync(0);
    store.deleteRequest("r");
    expect(t.cancelled).toHaveLength(1);
    t.last().resolve(nativeResponse);
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getState().history).toEqual([]);
  });

  test("a download handler that throws leaves the send a success", async () => {
    const { store, t } = sendSetup();
    const seen: number[] = [];
    store.setDownloadHandler((r) => {
      seen.push(r.status);
      throw new Error("no disk");
    });
    const errors: unknown[] = [];
    const queued = vi.spyOn(globalThis, "queueMicrotask").mockImplementation((job) => {
      try {
        job();
      } catch (e) {
        errors.push(e);
      }
    });
    try {
      store.sendAndDownload();
      await vi.advanceTimersByTimeAsync(0);
      t.last().resolve(nativeResponse);
      await vi.advanceTimersByTimeAsync(0);
    } finally {
      queued.mockRestore();
    }
    expect(seen).toEqual([201]);
    expect(errors).toHaveLength(1);
    expect(store.getState().tabs[0]).toMatchObject({ sending: false, error: null, response: { status: 201 } });
    expect(store.getState().history).toHaveLength(1);
  });

  test("send and download hands over the new response once; a cancelled one and the next plain send hand over nothing", async () => {
    const { store, t } = sendSetup();
    const downloads: number[] = [];
    store.setDownloadHandler((r) => downloads.push(r.status));
    store.sendAndDownload();
    await vi.advanceTimersByTimeAsync(300);
    store.cancel();
    await vi.advanceTimersByTimeAsync(0);
    store.send();
    await vi.advanceTimersByTimeAsync(0);
    t.last().resolve(nativeResponse);
    await vi.advanceTimersByTimeAsync(0);
    expect(downloads).toEqual([]);
    store.sendAndDownload();
    await vi.advanceTimersByTimeAsync(0);
    t.last().resolve({ ...nativeResponse, status: 200 });
    await vi.advanceTimersByTimeAsync(0);
    expect(downloads).toEqual([200]);
  });

  test("a host answer of null for a cancelled call is a cancellation", async () => {
    const { store, t } = sendSetup();
    store.send();
    await vi.advanceTimersByTimeAsync(0);
    t.last().resolve(null);
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getState().tabs[0]).toMatchObject({ sending: false, error: null, response: null });
    expect(store.getState().history).toEqual([]);
  });
});

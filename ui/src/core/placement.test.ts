import { beforeEach, describe, expect, test } from "vitest";
import type { BodyMode, KeyValueRow, RequestDocument } from "./documents";
import { compareCollections, headersForBodyMode, siblingsAt, sortKeyAt, type Place, type Position } from "./placement";
import { resetTabCounter, type State } from "./state";
import { createStore, type Store } from "./store";
import { collection, folder, request, tabOf, workspaceState } from "./testing";

beforeEach(() => resetTabCounter());

/** A store holding the documents, with nothing written anywhere. */
function storeWith(s: State): Store {
  const store = createStore({ save: () => Promise.resolve() });
  store.dispatch({ type: "guest-enter", samplesSeeded: true });
  store.dispatch({
    type: "hydrate",
    catalog: { collections: s.collections, folders: s.folders, requests: s.requests, environments: [], history: [] },
  });
  return store;
}

// col: f1 (k10, holding f3 and r3), r1 (k20), r2 (k30), f2 (k40, empty); "other" is empty.
const base = () =>
  workspaceState({
    collections: [collection("col"), collection("other")],
    folders: [
      folder("f1", null, { sortKey: "k10" }),
      folder("f2", null, { sortKey: "k40" }),
      folder("f3", "f1", { sortKey: "a" }),
    ],
    requests: [
      request("r1", { sortKey: "k20" }),
      request("r2", { sortKey: "k30" }),
      request("r3", { folderId: "f1", sortKey: "b" }),
    ],
  });

const order = (s: State, place: Place) => siblingsAt(s, place).map((x) => x.id);

/** How many documents changed identity between two states: what one Save rewrites. */
function changedRows(a: State, b: State): number {
  let n = 0;
  for (const key of ["collections", "folders", "requests"] as const) {
    const before = new Set<unknown>(a[key]);
    n += (b[key] as readonly unknown[]).filter((d) => !before.has(d)).length;
  }
  return n;
}

describe("moving", () => {
  const top: Place = { collectionId: "col", folderId: null };
  test.each<[string, "request" | "folder", string, Place, Position | undefined, string[]]>([
    ["between two neighbours", "request", "r2", top, { before: "r1" }, ["f1", "r2", "r1", "f2"]],
    ["after the last", "request", "r1", top, { after: "f2" }, ["f1", "r2", "f2", "r1"]],
    ["to the end with no position", "request", "r1", top, undefined, ["f1", "r2", "f2", "r1"]],
    ["before the first", "request", "r2", top, { before: "f1" }, ["r2", "f1", "r1", "f2"]],
    ["a folder among requests", "folder", "f2", top, { after: "r1" }, ["f1", "r1", "f2", "r2"]],
  ])("%s", (_, kind, id, place, position, expected) => {
    const store = storeWith(base());
    const before = store.getState();
    store.move(kind, id, place, position);
    expect(order(store.getState(), place)).toEqual(expected);
    expect(changedRows(before, store.getState())).toBe(1);
  });

  test.each<[string, Place, string[]]>([
    ["into an empty folder", { collectionId: "col", folderId: "f2" }, ["r1"]],
    ["into a folder, at its end", { collectionId: "col", folderId: "f1" }, ["f3", "r3", "r1"]],
    ["into another collection", { collectionId: "other", folderId: null }, ["r1"]],
  ])("a request %s writes one row and its open tab follows", (_, place, expected) => {
    const store = storeWith(base());
    store.openRequest("r1");
    const before = store.getState();
    store.move("request", "r1", place);
    const s = store.getState();
    expect(order(s, place)).toEqual(expected);
    expect(changedRows(before, s)).toBe(1);
    const tab = s.tabs[0]!;
    expect([tab.requestId, tab.dirty, tab.draft.collectionId, tab.draft.folderId]).toEqual([
      "r1",
      false,
      place.collectionId,
      place.folderId,
    ]);
    // A later Save keeps the request where it now is.
    store.save();
    expect(store.getState().requests.find((r) => r.id === "r1")).toMatchObject({
      collectionId: place.collectionId,
      folderId: place.folderId,
    });
  });

  test.each<[string, string | null]>([
    ["into itself", "f1"],
    ["into its child", "f3"],
  ])("a folder %s is refused", (_, target) => {
    const store = storeWith(base());
    const before = store.getState();
    store.move("folder", "f1", { collectionId: "col", folderId: target });
    expect(store.getState()).toBe(before);
  });

  test("a folder into another collection takes what is inside along", () => {
    const store = storeWith(base());
    store.move("folder", "f1", { collectionId: "other", folderId: null });
    const s = store.getState();
    expect(
      s.folders
        .filter((f) => f.collectionId === "other")
        .map((f) => f.id)
        .sort(),
    ).toEqual(["f1", "f3"]);
    expect(s.requests.find((r) => r.id === "r3")).toMatchObject({ collectionId: "other", folderId: "f1" });
  });

  test("keys stay between their neighbours over many moves to the same gap", () => {
    const store = storeWith(base());
    const place: Place = { collectionId: "col", folderId: null };
    for (let i = 0; i < 40; i++) {
      const id = i % 2 === 0 ? "r1" : "r2";
      store.move("request", id, place, { after: "f1" });
      expect(order(store.getState(), place).slice(0, 2), `move ${i}`).toEqual(["f1", id]);
    }
    const keys = siblingsAt(store.getState(), place).map((x) => x.sortKey);
    expect([...keys].sort()).toEqual(keys);
    expect(new Set(keys).size).toBe(keys.length);
  });

  test("a place that does not exist changes nothing", () => {
    const store = storeWith(base());
    const before = store.getState();
    store.move("request", "r1", { collectionId: "gone", folderId: null });
    store.move("request", "r1", { collectionId: "other", folderId: "f1" });
    expect(store.getState()).toBe(before);
  });

  test("sortKeyAt leaves the item itself out of its neighbours", () => {
    const sib = [
      { kind: "request" as const, id: "a", sortKey: "a1" },
      { kind: "request" as const, id: "b", sortKey: "a2" },
    ];
    const k = sortKeyAt(sib, "a", { after: "b" });
    expect(k > "a2").toBe(true);
  });
});

describe("reordering collections", () => {
  const shown = (s: State) =>
    s.collections
      .filter((c) => c.workspaceId === "guest")
      .sort(compareCollections)
      .map((c) => c.id);
  const keyed = (...pairs: [string, string][]) =>
    workspaceState({
      collections: [
        ...pairs.map(([id, sortKey]) => collection(id, { sortKey })),
        // Another workspace's collection is nobody's neighbour here.
        collection("theirs", { workspaceId: "team", sortKey: "b0" }),
      ],
    });
  test.each<[string, State, string, Position | undefined, string[]]>([
    ["before the first", keyed(["a", "a"], ["b", "b"], ["c", "c"]), "c", { before: "a" }, ["c", "a", "b"]],
    ["between two", keyed(["a", "a"], ["b", "b"], ["c", "c"]), "a", { after: "b" }, ["b", "a", "c"]],
    ["to the end", keyed(["a", "a"], ["b", "b"], ["c", "c"]), "a", undefined, ["b", "c", "a"]],
    // Between "000001" and "m" the code-unit middle is "O", which the tree's collation puts after "m".
    [
      "where collation and code units disagree",
      keyed(["x", "000001"], ["y", "m"], ["z", "z"]),
      "z",
      { after: "x" },
      ["x", "z", "y"],
    ],
  ])("%s writes one row", (_, state, id, position, expected) => {
    const store = storeWith(state);
    const before = store.getState();
    store.moveCollection(id, position);
    const after = store.getState();
    expect(shown(after)).toEqual(expected);
    expect(changedRows(before, after)).toBe(1);
    expect(after.collections.find((c) => c.id === "theirs")).toBe(before.collections.find((c) => c.id === "theirs"));
  });

  test("collections made without keys are given keys in their new order when one goes before them", () => {
    const state = workspaceState({
      collections: [collection("x"), collection("y"), collection("z", { sortKey: "a" })],
    });
    const store = storeWith(state);
    expect(shown(store.getState())).toEqual(["x", "y", "z"]);
    // After a keyless one there is room: one row.
    let before = store.getState();
    store.moveCollection("x", { after: "y" });
    expect(shown(store.getState())).toEqual(["y", "x", "z"]);
    expect(changedRows(before, store.getState())).toBe(1);
    // Before a keyless one there is none: every collection of the workspace gets a key, once.
    before = store.getState();
    store.moveCollection("z", { before: "y" });
    expect(shown(store.getState())).toEqual(["z", "y", "x"]);
    expect(changedRows(before, store.getState())).toBe(3);
    before = store.getState();
    store.moveCollection("x", { before: "z" });
    expect(shown(store.getState())).toEqual(["x", "z", "y"]);
    expect(changedRows(before, store.getState())).toBe(1);
  });

  test("moves back and forth into one gap land where they were dropped every time", () => {
    const store = storeWith(keyed(["a", "a"], ["b", "b"], ["m", "m"], ["n", "n"]));
    for (let i = 0; i < 40; i++) {
      const id = i % 2 === 0 ? "m" : "n";
      store.moveCollection(id, { after: "a" });
      expect(shown(store.getState()).slice(0, 2), `move ${i}`).toEqual(["a", id]);
    }
  });
});

describe("renaming and saving with a place", () => {
  test("renaming a request renames its clean and dirty tabs without touching their edits", () => {
    const r = request("r1", { name: "Old" });
    const store = storeWith(workspaceState({ requests: [r] }));
    store.dispatch({ type: "open-tab", tab: tabOf(r) });
    store.patchDraft({ url: "http://edited/" });
    store.renameRequest("r1", "  New  ");
    const s = store.getState();
    expect(s.requests[0]!.name).toBe("New");
    expect([s.tabs[0]!.name, s.tabs[0]!.draft.name, s.tabs[0]!.draft.url, s.tabs[0]!.dirty]).toEqual([
      "New",
      "New",
      "http://edited/",
      true,
    ]);
  });

  test.each<[string, string, string]>([
    ["a saved request's tab renames the request", "saved", "Renamed"],
    ["an unsaved tab renames its draft", "unsaved", "Renamed"],
    ["a blank name changes nothing", "saved", "   "],
  ])("%s", (_, which, name) => {
    const r = request("r1", { name: "Old" });
    const store = storeWith(workspaceState({ requests: [r] }));
    if (which === "saved") store.openRequest("r1");
    else store.newRequest();
    const tab = store.getState().tabs[0]!;
    store.renameTab(tab.id, name);
    const s = store.getState();
    const want = name.trim() === "" ? tab.name : name;
    expect(s.tabs[0]!.name).toBe(want);
    if (which === "saved") {
      expect(s.requests[0]!.name).toBe(want);
      expect(s.tabs[0]!.dirty).toBe(false);
    } else expect(s.requests).toHaveLength(1);
  });

  test.each<[string, Place, Place]>([
    ["into a folder", { collectionId: "other", folderId: "fo" }, { collectionId: "other", folderId: "fo" }],
    ["at a collection's top", { collectionId: "other", folderId: null }, { collectionId: "other", folderId: null }],
    [
      "a folder of another collection falls back to the top",
      { collectionId: "col", folderId: "fo" },
      { collectionId: "col", folderId: null },
    ],
  ])("saveAs %s", (_, place, expected) => {
    const s0 = workspaceState({
      collections: [collection("col"), collection("other")],
      folders: [folder("fo", null, { collectionId: "other" })],
      requests: [request("old", { collectionId: "other", folderId: "fo", sortKey: "k5" })],
    });
    const store = storeWith(s0);
    store.newRequest();
    store.patchDraft({ url: "http://x/" });
    store.saveAs("My request", place);
    const s = store.getState();
    const saved = s.requests.find((r) => r.name === "My request") as RequestDocument;
    expect({ collectionId: saved.collectionId, folderId: saved.folderId }).toEqual(expected);
    expect(s.tabs[0]).toMatchObject({ requestId: saved.id, dirty: false, name: "My request" });
    expect(s.tabs[0]!.draft.folderId).toBe(expected.folderId);
    // At the end of its new siblings.
    expect(order(s, expected).at(-1)).toBe(saved.id);
  });

  test("a new request from a folder's menu belongs to that folder", () => {
    const store = storeWith(base());
    store.newRequest({ collectionId: "col", folderId: "f1" });
    const draft = store.getState().tabs[0]!.draft;
    expect([draft.collectionId, draft.folderId]).toEqual(["col", "f1"]);
    expect(draft.sortKey > "b").toBe(true);
  });
});

describe("the Content-Type row a body type brings", () => {
  const json = { key: "Content-Type", value: "application/json", enabled: true };
  const form = { key: "Content-Type", value: "application/x-www-form-urlencoded", enabled: true };
  const own = { key: "content-type", value: "text/plain", enabled: true };
  const other = { key: "Accept", value: "*/*", enabled: true };
  test.each<[string, KeyValueRow[], BodyMode, BodyMode, KeyValueRow[]]>([
    ["json adds one when there is none", [other], "none", "json", [other, json]],
    ["urlencoded adds the form type", [], "none", "urlencoded", [form]],
    ["form adds the form type", [], "raw", "form", [form]],
    ["raw adds none", [other], "none", "raw", [other]],
    ["an untouched row follows the type", [other, json], "json", "urlencoded", [other, form]],
    ["form to urlencoded keeps it", [form], "form", "urlencoded", [form]],
    ["an untouched row goes with a type that brings none", [json, other], "json", "none", [other]],
    ["the user's own value stays", [own], "none", "json", [own]],
    ["the user's own value stays on a switch", [own], "json", "urlencoded", [own]],
    ["a disabled row is the user's", [{ ...json, enabled: false }], "json", "raw", [{ ...json, enabled: false }]],
    ["two rows are left alone", [json, json], "json", "urlencoded", [json, json]],
  ])("%s", (_, headers, from, to, expected) => {
    expect(headersForBodyMode(headers, from, to)).toEqual(expected);
  });
});

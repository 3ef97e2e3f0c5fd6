import { describe, expect, test } from "vitest";
import { duplicateCollectionAction, duplicateFolderAction, duplicateRequestAction } from "./duplicate";
import { reduce } from "./reducer";
import { copyName, keyBetween, sortKeyAfter } from "./sortkeys";
import type { Action, State } from "./state";
import { collection, folder, request, variable, workspaceState } from "./testing";
import { sampleWorkspace } from "./workspace";

describe("keyBetween", () => {
  test.each<[string | undefined, string | undefined, string]>([
    ["a", "b", "a0"],
    ["a", "c", "b"],
    ["c", undefined, "c0"],
    ["000000", "000001", "0000000"],
    ["m", "z", "s"],
    ["a", "a0", "a."],
    ["", "b", "a00"],
    ["000001", "m", "O"],
    ["a", "a-", "a0"],
    ["b", "a", "b0"],
    ["x".repeat(64), undefined, "x".repeat(64)],
  ])("%j and %j give %j", (lower, upper, out) => {
    expect(keyBetween(lower, upper)).toBe(out);
  });

  test("keys stay between their bounds where the alphabet allows, and within 64 characters", () => {
    let lower = "a";
    const upper = "b";
    for (let i = 0; i < 200; i++) {
      const k = keyBetween(lower, upper);
      // At the length limit the key cannot grow any more and stays as it is.
      if (lower.length < 64) expect(k > lower).toBe(true);
      else expect(k).toBe(lower);
      expect(k.length).toBeLessThanOrEqual(64);
      expect(k < upper).toBe(true);
      lower = k;
    }
  });
});

describe("sortKeyAfter", () => {
  const sib = (id: string, sortKey?: string) => (sortKey === undefined ? { id } : { id, sortKey });
  test.each<[string, { id: string; sortKey?: string }[], string, string]>([
    ["between neighbours", [sib("1", "a"), sib("2", "b"), sib("3", "c")], "1", "a0"],
    ["the last sibling", [sib("1", "a"), sib("2", "b")], "2", "b0"],
    ["next sibling with the same key", [sib("1", "a"), sib("2", "a")], "1", "a0"],
    ["unknown id", [sib("1", "a")], "zz", "a00"],
    ["next sibling without a key", [sib("1", "a"), sib("2")], "1", "a0"],
    ["siblings out of order", [sib("3", "m"), sib("1", "a"), sib("2", "c")], "1", "b"],
  ])("%s", (_name, siblings, id, out) => {
    expect(sortKeyAfter(siblings, id)).toBe(out);
  });
});

describe("copyName", () => {
  test.each<[string, string]>([
    ["Users", "Users copy"],
    ["x".repeat(195), `${"x".repeat(195)} copy`],
    [`${"y".repeat(190)}     ${"z".repeat(3)}`, `${"y".repeat(190)} copy`],
    [" ".repeat(198), "Item copy"],
    // A pair across the cut is dropped whole, never split in half.
    [`${"w".repeat(194)}\u{1F600}xyz`, `${"w".repeat(194)} copy`],
    [`${"w".repeat(193)}\u{1F600}xyz`, `${"w".repeat(193)}\u{1F600} copy`],
  ])("%#", (name, out) => {
    expect(copyName(name)).toBe(out);
    expect(copyName(name).length).toBeLessThanOrEqual(200);
  });
});

function apply(s: State, actions: Action[]): State {
  return actions.reduce(reduce, s);
}

describe("duplication", () => {
  test("the first sample request's copy sorts between List users and Create a post", () => {
    const samples = sampleWorkspace("guest");
    const s = workspaceState({ collections: [samples.collection], requests: samples.requests });
    const action = duplicateRequestAction(s, "seed_get_guest");
    expect(action).toMatchObject({
      type: "request-upsert",
      request: { name: "List users copy", sortKey: "a0", collectionId: "seed_col_guest" },
    });
    const copy = (action as Extract<Action, { type: "request-upsert" }>).request;
    expect(copy.id).toMatch(/^req_[0-9a-f]{14}$/);
    expect(copy.headers).not.toBe(samples.requests[0]!.headers);
  });

  test("a collection with nested folders is reproduced under new ids", () => {
    const s = workspaceState({
      collections: [collection("col", { variables: [variable("v", "1")] }), collection("other")],
      folders: [folder("top", null), folder("mid", "top"), folder("deep", "mid"), folder("stray", "missing")],
      requests: [
        request("r-top", { folderId: "top" }),
        request("r-deep", { folderId: "deep" }),
        request("r-root"),
        request("r-stray", { folderId: "stray" }),
        request("elsewhere", { collectionId: "other" }),
      ],
    });
    const next = apply(s, [duplicateCollectionAction(s, "col")!]);
    const copy = next.collections.at(-1)!;
    expect(copy).toMatchObject({ name: "col copy", sortKey: "a00" });
    expect(copy.variables[0]!.id).toMatch(/^var_[0-9a-f]{14}$/);
    const folders = next.folders.filter((f) => f.collectionId === copy.id);
    const byName = new Map(folders.map((f) => [f.name, f]));
    expect([...byName.keys()]).toEqual(["top", "mid", "deep"]);
    expect(byName.get("top")!.parentId).toBeNull();
    expect(byName.get("mid")!.parentId).toBe(byName.get("top")!.id);
    expect(byName.get("deep")!.parentId).toBe(byName.get("mid")!.id);
    const requests = next.requests.filter((r) => r.collectionId === copy.id);
    expect(requests.map((r) => [r.name, r.folderId])).toEqual([
      ["r-top", byName.get("top")!.id],
      ["r-deep", byName.get("deep")!.id],
      ["r-root", null],
      ["r-stray", null],
    ]);
    expect(next.requests.filter((r) => r.collectionId === "col")).toHaveLength(4);
  });

  test("a folder inside a folder is copied beside itself with its subtree under the old names", () => {
    const s = workspaceState({
      folders: [
        folder("p", null),
        folder("f", "p", { sortKey: "n1" }),
        folder("g", "p", { sortKey: "n2" }),
        folder("child", "f", { collectionId: "stray" }),
      ],
      requests: [
        request("in-f", { folderId: "f" }),
        request("in-child", { folderId: "child" }),
        request("in-g", { folderId: "g" }),
      ],
    });
    const next = apply(s, [duplicateFolderAction(s, "f")!]);
    const copies = next.folders.slice(4);
    expect(copies.map((f) => [f.name, f.parentId === "p"])).toEqual([
      ["f copy", true],
      ["child", false],
    ]);
    expect(copies[0]!.sortKey > "n1" && copies[0]!.sortKey < "n2").toBe(true);
    expect(copies[1]!.parentId).toBe(copies[0]!.id);
    // All copies stay in the copied folder's collection.
    expect(copies.map((f) => f.collectionId)).toEqual(["col", "col"]);
    expect(next.requests.slice(3).map((r) => [r.name, r.folderId])).toEqual([
      ["in-f", copies[0]!.id],
      ["in-child", copies[1]!.id],
    ]);
  });

  test("unknown ids duplicate nothing", () => {
    const s = workspaceState({});
    expect([duplicateCollectionAction(s, "x"), duplicateFolderAction(s, "x"), duplicateRequestAction(s, "x")]).toEqual([
      null,
      null,
      null,
    ]);
  });
});

import { describe, expect, it } from "vitest";
import type { FolderDocument, RequestDocument } from "../../core";
import { treeRows } from "./tree";

const col = (id: string, name: string, sortKey?: string, workspaceId = "guest") => ({
  id,
  name,
  workspaceId,
  variables: [],
  ...(sortKey !== undefined ? { sortKey } : {}),
});
const fld = (id: string, collectionId: string, parentId: string | null, sortKey: string): FolderDocument => ({
  id,
  collectionId,
  parentId,
  name: id,
  sortKey,
});
const req = (id: string, collectionId: string, folderId: string | null, sortKey: string) =>
  ({ id, collectionId, folderId, sortKey, name: id, method: "GET", deprecated: false }) as RequestDocument;

describe("treeRows", () => {
  const base = {
    workspaceId: "guest",
    collections: [col("c2", "Beta"), col("c1", "alpha"), col("c3", "Zed", "a"), col("x", "Other", "", "team")],
    folders: [fld("f1", "c1", null, "b"), fld("f2", "c1", "f1", "a")],
    requests: [
      req("r1", "c1", null, "b"),
      req("r2", "c1", null, "a"),
      req("r3", "c1", "f2", "a"),
      req("r4", "", null, "a"),
    ],
    collapsed: [] as string[],
  };

  it("orders collections by key then name, children by key with folders first on ties", () => {
    expect(treeRows(base).map((r) => `${r.level}:${r.id}`)).toEqual([
      "0:c1",
      "1:r2",
      "1:f1",
      "2:f2",
      "3:r3",
      "1:r1",
      "0:c2",
      "0:c3",
    ]);
  });

  it("hides what is under a collapsed node", () => {
    const rows = treeRows({ ...base, collapsed: ["f1", "c3"] });
    expect(rows.map((r) => r.id)).toEqual(["c1", "r2", "f1", "r1", "c2", "c3"]);
    expect(rows.find((r) => r.id === "f1")).toMatchObject({ expanded: false });
  });

  it("survives a folder cycle", () => {
    const rows = treeRows({ ...base, folders: [fld("a", "c1", "b", "1"), fld("b", "c1", "a", "2")], requests: [] });
    expect(rows.map((r) => r.id)).toEqual(["c1", "c2", "c3"]);
  });
});

describe("treeRows after a change", () => {
  type Input = Parameters<typeof treeRows>[0];
  const start: Input = {
    workspaceId: "guest",
    collections: [col("c1", "One", "a"), col("c2", "Two", "b"), col("t", "Team", "a", "team")],
    folders: [fld("f1", "c1", null, "a"), fld("f2", "c1", "f1", "a"), fld("g1", "c2", null, "a")],
    requests: [
      req("r1", "c1", null, "b"),
      req("r2", "c1", "f1", "b"),
      req("r3", "c1", "f2", "a"),
      req("s1", "c2", "g1", "a"),
      req("s2", "c2", null, "b"),
      req("t1", "t", null, "a"),
    ],
    collapsed: [],
  };
  const mapReq = (s: Input, id: string, f: (r: RequestDocument) => RequestDocument): Input => ({
    ...s,
    requests: s.requests.map((r) => (r.id === id ? f(r) : r)),
  });
  // Each step changes the last state the way an action would.
  const steps: [string, (s: Input) => Input][] = [
    [
      "a request moves to another collection",
      (s) => mapReq(s, "r1", (r) => ({ ...r, collectionId: "c2", folderId: "g1" })),
    ],
    ["a request is renamed", (s) => mapReq(s, "s2", (r) => ({ ...r, name: "renamed" }))],
    [
      "a request takes a key before its sibling",
      (s) => mapReq(s, "r2", (r) => ({ ...r, folderId: "f2", sortKey: "-" })),
    ],
    [
      "a folder moves to another collection",
      (s) => ({
        ...s,
        folders: s.folders.map((f) => (f.id === "f2" ? { ...f, collectionId: "c2", parentId: null } : f)),
      }),
    ],
    ["a request is added", (s) => ({ ...s, requests: [...s.requests, req("n1", "c2", null, "c")] })],
    ["a request is removed", (s) => ({ ...s, requests: s.requests.filter((r) => r.id !== "s1") })],
    ["a folder is collapsed", (s) => ({ ...s, collapsed: ["g1"] })],
    ["a collection is added", (s) => ({ ...s, collections: [...s.collections, col("c3", "Three", "c")] })],
    [
      "a request moves into the new collection",
      (s) => mapReq(s, "s2", (r) => ({ ...r, collectionId: "c3", folderId: null })),
    ],
    ["the workspace changes", (s) => ({ ...s, workspaceId: "team" })],
    ["the workspace changes back", (s) => ({ ...s, workspaceId: "guest" })],
  ];
  // The same documents as new objects: nothing can be taken from an earlier build.
  const fresh = (s: Input): Input => ({
    ...s,
    collections: s.collections.map((c) => ({ ...c })),
    folders: s.folders.map((f) => ({ ...f })),
    requests: s.requests.map((r) => ({ ...r })),
    collapsed: [...s.collapsed],
  });

  it("gives the rows a build from scratch gives, keeping the objects of rows that did not change", () => {
    let s = start;
    for (const [what, step] of steps) {
      const next = step(s);
      const expected = treeRows(fresh(next));
      const before = treeRows(s); // the last build is of the state before the step again
      const rows = treeRows(next);
      expect(rows, what).toEqual(expected);
      const old = new Map(before.map((r) => [r.kind + r.id, r]));
      for (const r of rows) {
        const o = old.get(r.kind + r.id);
        if (o && JSON.stringify(o) === JSON.stringify(r)) expect(r, `${what}: ${r.id}`).toBe(o);
      }
      s = next;
    }
  });
});

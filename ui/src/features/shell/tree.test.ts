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

// The rows of the collections tree, in the order the sidebar shows them.
import type { Collection, FolderDocument, RequestDocument, State } from "../../core";

const collator = new Intl.Collator(undefined);

export type TreeRow =
  | { kind: "collection"; id: string; name: string; level: 0; expanded: boolean }
  | {
      kind: "folder";
      id: string;
      name: string;
      level: number;
      expanded: boolean;
      collectionId: string;
      parentId: string | null;
    }
  | {
      kind: "request";
      id: string;
      name: string;
      level: number;
      method: string;
      deprecated: boolean;
      collectionId: string;
      folderId: string | null;
    };

export function sortedCollections(s: Pick<State, "collections" | "workspaceId">): Collection[] {
  return s.collections
    .filter((c) => c.workspaceId === s.workspaceId)
    .sort((a, b) => collator.compare(a.sortKey ?? "", b.sortKey ?? "") || collator.compare(a.name, b.name));
}

type Child = { folder: FolderDocument } | { request: RequestDocument };

type TreeInput = Pick<State, "collections" | "folders" | "requests" | "workspaceId" | "collapsed">;
let last: { input: TreeInput; rows: TreeRow[] } | null = null;

/** The rows, computed again only when one of the lists they come from changed. */
export function treeRows(s: TreeInput): TreeRow[] {
  const l = last;
  if (
    l &&
    l.input.collections === s.collections &&
    l.input.folders === s.folders &&
    l.input.requests === s.requests &&
    l.input.workspaceId === s.workspaceId &&
    l.input.collapsed === s.collapsed
  )
    return l.rows;
  const rows = buildTreeRows(s);
  last = {
    input: {
      collections: s.collections,
      folders: s.folders,
      requests: s.requests,
      workspaceId: s.workspaceId,
      collapsed: s.collapsed,
    },
    rows,
  };
  return rows;
}

function buildTreeRows(s: TreeInput): TreeRow[] {
  const collapsed = new Set(s.collapsed);
  // Children by "collectionId/parentId" (parent "" for the top level).
  const children = new Map<string, Child[]>();
  const add = (key: string, child: Child) => {
    const list = children.get(key);
    if (list) list.push(child);
    else children.set(key, [child]);
  };
  for (const folder of s.folders) add(`${folder.collectionId}/${folder.parentId ?? ""}`, { folder });
  for (const request of s.requests) add(`${request.collectionId}/${request.folderId ?? ""}`, { request });
  for (const list of children.values()) {
    list.sort((a, b) => {
      const ka = "folder" in a ? a.folder.sortKey : a.request.sortKey;
      const kb = "folder" in b ? b.folder.sortKey : b.request.sortKey;
      // Code-unit order: the order sort keys are made for.
      return (ka < kb ? -1 : ka > kb ? 1 : 0) || ("folder" in a ? 0 : 1) - ("folder" in b ? 0 : 1);
    });
  }
  const rows: TreeRow[] = [];
  const visited = new Set<string>();
  const walk = (collectionId: string, parent: string, level: number) => {
    for (const child of children.get(`${collectionId}/${parent}`) ?? []) {
      if ("folder" in child) {
        const f = child.folder;
        if (visited.has(f.id)) continue; // a folder that lists itself as an ancestor
        visited.add(f.id);
        const expanded = !collapsed.has(f.id);
        rows.push({ kind: "folder", id: f.id, name: f.name, level, expanded, collectionId, parentId: f.parentId });
        if (expanded) walk(collectionId, f.id, level + 1);
      } else {
        const r = child.request;
        rows.push({
          kind: "request",
          id: r.id,
          name: r.name,
          level,
          method: r.method,
          deprecated: r.deprecated,
          collectionId,
          folderId: r.folderId,
        });
      }
    }
  };
  for (const c of sortedCollections(s)) {
    const expanded = !collapsed.has(c.id);
    rows.push({ kind: "collection", id: c.id, name: c.name, level: 0, expanded });
    if (expanded) walk(c.id, "", 1);
  }
  return rows;
}

// The rows of the collections tree, in the order the sidebar shows them.
import { compareCollections, type Collection, type FolderDocument, type RequestDocument, type State } from "../../core";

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
  return s.collections.filter((c) => c.workspaceId === s.workspaceId).sort(compareCollections);
}

/** A row the tree is asked to scroll into view and focus. */
export interface TreeTarget {
  kind: TreeRow["kind"];
  id: string;
}

let wanted: TreeTarget | null = null;
const wanters = new Set<() => void>();

/** Asks the tree to bring the row into view and focus it, now or as soon as the row is there. */
export function focusInTree(target: TreeTarget): void {
  wanted = target;
  for (const l of [...wanters]) l();
}

/** The row asked for and not yet focused; `listen` hears of the next ask. */
export function treeTarget(listen?: () => void): { target: TreeTarget | null; stop: () => void } {
  if (listen) wanters.add(listen);
  return { target: wanted, stop: () => void (listen && wanters.delete(listen)) };
}

/** The tree focused the row: the ask is done. */
export function treeTargetDone(target: TreeTarget): void {
  if (wanted === target) wanted = null;
}

function byKey(a: { sortKey: string }, b: { sortKey: string }): number {
  return a.sortKey < b.sortKey ? -1 : a.sortKey > b.sortKey ? 1 : 0;
}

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

/** One collection's documents and the rows made from them. */
interface Part {
  collection: Collection;
  folders: FolderDocument[];
  requests: RequestDocument[];
  /** the collapsed ids among the collection and its folders */
  collapsed: string;
  rows: TreeRow[];
}

// What the last build made, per collection: a change to one request among thousands builds
// the rows of its collection again and keeps every other row object as it was,
// so the rows that did not change are not drawn again either.
let parts = new Map<string, Part>();

function sameItems<T>(a: readonly T[], b: readonly T[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

type Groups = Map<string, { folders: FolderDocument[]; requests: RequestDocument[] }>;

/** Folders and requests by collection, in list order. */
function groupAll(s: TreeInput): Groups {
  const groups: Groups = new Map();
  const group = (id: string) => {
    let g = groups.get(id);
    if (!g) groups.set(id, (g = { folders: [], requests: [] }));
    return g;
  };
  for (const f of s.folders) group(f.collectionId).folders.push(f);
  for (const r of s.requests) group(r.collectionId).requests.push(r);
  return groups;
}

// Beyond this many changed documents the whole grouping is cheaper.
const FEW = 16;

/** Adds the collections of the documents that differ at some place of the two lists; false when many do. */
function changedCollections<T extends { collectionId: string }>(
  a: readonly T[],
  b: readonly T[],
  into: Set<string>,
): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  let n = 0;
  for (let i = 0; i < b.length; i++) {
    if (a[i] === b[i]) continue;
    if (++n > FEW) return false;
    into.add(a[i]!.collectionId);
    into.add(b[i]!.collectionId);
  }
  return true;
}

/**
 * The grouping, taken from the last build where the lists changed in a few
 * places only (a move or a rename changes one document): then only the
 * collections those documents left or joined are grouped again.
 */
function groupsOf(s: TreeInput): Groups {
  const l = last?.input;
  const touched = new Set<string>();
  if (
    !l ||
    l.workspaceId !== s.workspaceId ||
    l.collections !== s.collections ||
    !changedCollections(l.requests, s.requests, touched) ||
    !changedCollections(l.folders, s.folders, touched)
  )
    return groupAll(s);
  const groups: Groups = new Map();
  for (const [id, part] of parts) if (!touched.has(id)) groups.set(id, part);
  for (const id of touched) groups.set(id, { folders: [], requests: [] });
  for (const f of s.folders) if (touched.has(f.collectionId)) groups.get(f.collectionId)!.folders.push(f);
  for (const r of s.requests) if (touched.has(r.collectionId)) groups.get(r.collectionId)!.requests.push(r);
  return groups;
}

function buildTreeRows(s: TreeInput): TreeRow[] {
  const groups = groupsOf(s);
  let collapsed: Set<string> | undefined;
  const next = new Map<string, Part>();
  const slices: TreeRow[][] = [];
  for (const c of sortedCollections(s)) {
    const g = groups.get(c.id) ?? { folders: [], requests: [] };
    const prev = parts.get(c.id);
    const closed = collapsedIn(c, g.folders, s.collapsed);
    let part: Part;
    if (
      prev &&
      prev.collection === c &&
      prev.collapsed === closed &&
      sameItems(prev.folders, g.folders) &&
      sameItems(prev.requests, g.requests)
    ) {
      part = prev;
    } else {
      collapsed ??= new Set(s.collapsed);
      const built = collectionRows(c, g.folders, g.requests, collapsed);
      part = { collection: c, ...g, collapsed: closed, rows: prev ? keepUnchanged(prev.rows, built) : built };
    }
    next.set(c.id, part);
    slices.push(part.rows);
  }
  parts = next;
  return ([] as TreeRow[]).concat(...slices);
}

/** Which of the collapsed ids are the collection's own or its folders'. */
function collapsedIn(c: Collection, folders: readonly FolderDocument[], collapsed: readonly string[]): string {
  if (collapsed.length === 0) return "";
  const here = new Set(folders.map((f) => f.id)).add(c.id);
  return collapsed.filter((id) => here.has(id)).join("\n");
}

/** The built rows, each replaced by the earlier object for the same item when nothing in it changed. */
function keepUnchanged(before: readonly TreeRow[], built: TreeRow[]): TreeRow[] {
  // Mostly the rows stand where they stood; the lookup is made only when not.
  let old: Map<string, TreeRow> | undefined;
  return built.map((r, i) => {
    let o = before[i];
    if (!o || o.id !== r.id || o.kind !== r.kind) {
      old ??= new Map(before.map((x) => [x.kind + x.id, x]));
      o = old.get(r.kind + r.id);
    }
    return o && sameRow(o, r) ? o : r;
  });
}

function sameRow(a: TreeRow, b: TreeRow): boolean {
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  for (const k in y) if (x[k] !== y[k]) return false;
  return true;
}

function collectionRows(
  c: Collection,
  folders: readonly FolderDocument[],
  requests: readonly RequestDocument[],
  collapsed: ReadonlySet<string>,
): TreeRow[] {
  const collectionId = c.id;
  // Children by parent folder ("" for the top level), folders and requests
  // apart, each in code-unit order of their keys (the order keys are made for).
  const subfolders = new Map<string, FolderDocument[]>();
  const inside = new Map<string, RequestDocument[]>();
  for (const f of folders) {
    const key = f.parentId ?? "";
    const list = subfolders.get(key);
    if (list) list.push(f);
    else subfolders.set(key, [f]);
  }
  for (const r of requests) {
    const key = r.folderId ?? "";
    const list = inside.get(key);
    if (list) list.push(r);
    else inside.set(key, [r]);
  }
  for (const list of subfolders.values()) list.sort(byKey);
  for (const list of inside.values()) list.sort(byKey);
  const expanded = !collapsed.has(c.id);
  const rows: TreeRow[] = [{ kind: "collection", id: c.id, name: c.name, level: 0, expanded }];
  if (!expanded) return rows;
  const visited = new Set<string>();
  const none: never[] = [];
  const walk = (parent: string, level: number) => {
    const fs = subfolders.get(parent) ?? none;
    const rs = inside.get(parent) ?? none;
    let i = 0;
    let j = 0;
    while (i < fs.length || j < rs.length) {
      // Folders first where the keys are the same.
      if (i < fs.length && (j >= rs.length || fs[i]!.sortKey <= rs[j]!.sortKey)) {
        const f = fs[i++]!;
        if (visited.has(f.id)) continue; // a folder that lists itself as an ancestor
        visited.add(f.id);
        const open = !collapsed.has(f.id);
        rows.push({
          kind: "folder",
          id: f.id,
          name: f.name,
          level,
          expanded: open,
          collectionId,
          parentId: f.parentId,
        });
        if (open) walk(f.id, level + 1);
      } else {
        const r = rs[j++]!;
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
  walk("", 1);
  return rows;
}

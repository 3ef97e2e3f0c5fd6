// Duplication of collections, folders and requests: fresh ids, a copy name,
// and a sort key that places the copy right after what it copies.
import { copyAuth, copyBody, copyRows, makeId, type FolderDocument, type RequestDocument } from "./documents";
import type { Action, State } from "./state";
import { copyName, sortKeyAfter } from "./sortkeys";

export function copyRequest(r: RequestDocument, fields: Partial<RequestDocument> = {}): RequestDocument {
  return {
    ...r,
    id: makeId("req"),
    params: copyRows(r.params),
    headers: copyRows(r.headers),
    body: copyBody(r.body),
    auth: r.auth.type === "none" ? { type: "none" } : copyAuth(r.auth),
    ...fields,
  };
}

/** Breadth-first from the given roots, children in list order. */
function breadthFirst(folders: readonly FolderDocument[], roots: readonly FolderDocument[]): FolderDocument[] {
  const out: FolderDocument[] = [];
  const seen = new Set<string>();
  const queue = [...roots];
  while (queue.length > 0) {
    const f = queue.shift()!;
    if (seen.has(f.id)) continue;
    seen.add(f.id);
    out.push(f);
    for (const child of folders) if (child.parentId === f.id && !seen.has(child.id)) queue.push(child);
  }
  return out;
}

/** One action that adds the copy of the collection with its folders and requests; null when it is gone. */
export function duplicateCollectionAction(s: State, id: string): Action | null {
  const source = s.collections.find((c) => c.id === id);
  if (!source) return null;
  const collection = {
    ...source,
    id: makeId("col"),
    name: copyName(source.name),
    sortKey: sortKeyAfter(s.collections, id),
    variables: source.variables.map((v) => ({ ...v, id: makeId("var") })),
  };
  const own = s.folders.filter((f) => f.collectionId === id);
  const folders = breadthFirst(
    own,
    own.filter((f) => f.parentId === null),
  );
  const folderIds = new Map<string, string>();
  const folderCopies = folders.map((f) => {
    const copy: FolderDocument = {
      ...f,
      id: makeId("fld"),
      collectionId: collection.id,
      parentId: f.parentId === null ? null : (folderIds.get(f.parentId) ?? null),
    };
    folderIds.set(f.id, copy.id);
    return copy;
  });
  const requestCopies = s.requests
    .filter((r) => r.collectionId === id)
    .map((r) =>
      copyRequest(r, {
        collectionId: collection.id,
        folderId: r.folderId === null ? null : (folderIds.get(r.folderId) ?? null),
      }),
    );
  return { type: "catalogue-add", collections: [collection], folders: folderCopies, requests: requestCopies };
}

/** One action that adds the copy of the folder with everything below it; null when it is gone. */
export function duplicateFolderAction(s: State, id: string): Action | null {
  const source = s.folders.find((f) => f.id === id);
  if (!source) return null;
  const subtree = breadthFirst(s.folders, [source]);
  const siblings = s.folders.filter((f) => f.collectionId === source.collectionId && f.parentId === source.parentId);
  const folderIds = new Map<string, string>();
  const folderCopies = subtree.map((f) => {
    const newId = makeId("fld");
    folderIds.set(f.id, newId);
    if (f.id === source.id) {
      return { ...f, id: newId, name: copyName(f.name), sortKey: sortKeyAfter(siblings, f.id) };
    }
    // Every copy lands in the copied folder's collection, even a stray child
    // whose own collection id says otherwise.
    return {
      ...f,
      id: newId,
      collectionId: source.collectionId,
      parentId: f.parentId === null ? null : (folderIds.get(f.parentId) ?? f.parentId),
    };
  });
  const requestCopies = s.requests
    .filter((r) => r.folderId !== null && folderIds.has(r.folderId))
    .map((r) => copyRequest(r, { folderId: folderIds.get(r.folderId!)! }));
  return { type: "catalogue-add", collections: [], folders: folderCopies, requests: requestCopies };
}

export function duplicateRequestAction(s: State, id: string): Action | null {
  const source = s.requests.find((r) => r.id === id);
  if (!source) return null;
  const siblings = s.requests.filter((r) => r.collectionId === source.collectionId && r.folderId === source.folderId);
  const request = copyRequest(source, { name: copyName(source.name), sortKey: sortKeyAfter(siblings, id) });
  return { type: "request-upsert", request };
}

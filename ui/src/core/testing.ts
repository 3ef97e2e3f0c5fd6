// Small builders for tests and benchmarks of the core.
import type { Collection, Environment, FolderDocument, HistoryEntry, RequestDocument, Variable } from "./documents";
import { draftFromRequest, initialState, makeTab, type State, type Tab } from "./state";
import { reduce } from "./reducer";

export function request(id: string, fields: Partial<RequestDocument> = {}): RequestDocument {
  return {
    id,
    collectionId: "col",
    folderId: null,
    name: id,
    method: "GET",
    url: `http://h/${id}`,
    params: [],
    headers: [],
    body: { mode: "none", content: "" },
    auth: { type: "none" },
    sortKey: "",
    formatVersion: 1,
    deprecated: false,
    ...fields,
  };
}

export function collection(id: string, fields: Partial<Collection> = {}): Collection {
  return { id, workspaceId: "guest", name: id, variables: [], ...fields };
}

export function environment(id: string, variables: Variable[] = [], fields: Partial<Environment> = {}): Environment {
  return { id, workspaceId: "guest", name: id, variables, ...fields };
}

export function folder(id: string, parentId: string | null, fields: Partial<FolderDocument> = {}): FolderDocument {
  return { id, collectionId: "col", parentId, name: id, sortKey: "", ...fields };
}

export function variable(key: string, value: string | null, fields: Partial<Variable> = {}): Variable {
  return { key, value, enabled: true, secret: false, hasValue: false, ...fields };
}

export function historyEntry(id: string, fields: Partial<HistoryEntry> = {}): HistoryEntry {
  return {
    id,
    userId: "",
    workspaceId: "guest",
    status: 200,
    timeMs: 10,
    sizeBytes: 100,
    snapshot: {
      method: "GET",
      url: "http://h/",
      params: [],
      headers: [],
      body: { mode: "none", content: "" },
      auth: { type: "none" },
    },
    ...fields,
  };
}

export function tabOf(r: RequestDocument, fields: Partial<Tab> = {}): Tab {
  return makeTab(draftFromRequest(r), { requestId: r.id, name: r.name, ...fields });
}

/** A guest workspace holding the given documents. */
export function workspaceState(
  docs: Partial<Pick<State, "collections" | "folders" | "requests" | "environments" | "history">>,
): State {
  let s = reduce(initialState(), { type: "guest-enter", samplesSeeded: true });
  s = reduce(s, {
    type: "hydrate",
    catalog: {
      collections: docs.collections ?? [collection("col")],
      folders: docs.folders ?? [],
      requests: docs.requests ?? [],
      environments: docs.environments ?? [],
      history: docs.history ?? [],
    },
  });
  return s;
}

export function run(s: State, ...actions: Parameters<typeof reduce>[1][]): State {
  return actions.reduce(reduce, s);
}

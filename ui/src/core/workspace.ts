// Loading the workspace, the first-run samples, and the record every save writes.
import {
  GUEST_WORKSPACE_ID,
  readCollection,
  readEnvironment,
  readFolder,
  readHistoryEntry,
  readMeta,
  readOwnRequest,
  readTab,
  type Collection,
  type Environment,
  type RequestDocument,
  type TabDocument,
  type Workspace,
} from "./documents";
import { callNative, documentJson, hostJson, JsonText } from "./native";
import { draftFromRequest, makeTab, type Action, type Catalog, type State } from "./state";

/** The public sample service the first-run requests point at. */
export const SAMPLE_BASE_URL = "https://jsonplaceholder.typicode.com";

export interface LoadedCatalog extends Catalog {
  samplesSeeded: boolean;
  tabs: TabDocument[];
  activeTabId: string | null;
  environmentId: string;
}

function list(v: unknown): unknown[] {
  return Array.isArray(v) ? v : [];
}

/**
 * Maps a `Load` result, which is the reader's own: its request documents are
 * read in place. Every document goes through its reader.
 */
export function readWorkspace(raw: unknown): LoadedCatalog {
  const w = (typeof raw === "object" && raw !== null ? raw : {}) as Partial<Record<keyof Workspace, unknown>>;
  const meta = readMeta(w.meta);
  return {
    collections: list(w.collections).map(readCollection),
    folders: list(w.folders).map(readFolder),
    requests: list(w.requests).map(readOwnRequest),
    environments: list(w.environments).map(readEnvironment),
    history: list(w.history).map(readHistoryEntry),
    tabs: list(w.tabs).map(readTab),
    samplesSeeded: meta.samplesSeeded,
    activeTabId: meta.activeTabId,
    environmentId: meta.environmentId,
  };
}

export async function loadWorkspace(removeUnreadableSecrets: boolean): Promise<LoadedCatalog> {
  return readWorkspace(await callNative("Load", [removeUnreadableSecrets]));
}

export interface SampleWorkspace {
  collection: Collection;
  environment: Environment;
  requests: RequestDocument[];
}

export function sampleWorkspace(workspaceId: string, baseUrl = SAMPLE_BASE_URL): SampleWorkspace {
  const collectionId = `seed_col_${workspaceId}`;
  const request = (id: string, name: string, method: string, url: string, sortKey: string): RequestDocument => ({
    id: `${id}${workspaceId}`,
    collectionId,
    folderId: null,
    name,
    method,
    url,
    params: [],
    headers: [],
    body: { mode: "none", content: "" },
    auth: { type: "none" },
    sortKey,
    formatVersion: 1,
    deprecated: false,
    seeded: true,
  });
  const post = request("seed_post_", "Create a post", "POST", "{{baseUrl}}/posts", "b");
  post.headers = [{ key: "Content-Type", value: "application/json", enabled: true }];
  post.body = {
    mode: "json",
    content: JSON.stringify({ title: "Hello from Pelkan", body: "My first POST request", userId: 1 }, null, 2),
  };
  return {
    collection: { id: collectionId, workspaceId, name: "Getting started", sortKey: "a", variables: [], seeded: true },
    environment: {
      id: `seed_env_${workspaceId}`,
      workspaceId,
      name: "Getting started",
      sortKey: "a",
      seeded: true,
      variables: [{ key: "baseUrl", value: baseUrl, enabled: true, secret: false, hasValue: false }],
    },
    requests: [
      request("seed_get_", "List users", "GET", "{{baseUrl}}/users", "a"),
      post,
      request("seed_headers_", "Get a post", "GET", `${baseUrl}/posts/1`, "c"),
    ],
  };
}

/** The actions `enterGuest` dispatches for a loaded catalog (or none). */
export function enterGuestActions(loaded: LoadedCatalog | null): Action[] {
  const seededBefore = loaded?.samplesSeeded === true;
  const needed = !seededBefore && (!loaded || loaded.requests.length === 0);
  const actions: Action[] = [{ type: "guest-enter", samplesSeeded: needed || seededBefore }];
  if (!needed && loaded) {
    const { collections, folders, requests, environments, history } = loaded;
    actions.push({ type: "hydrate", catalog: { collections, folders, requests, environments, history } });
    const tabs = loaded.tabs.map((t) => {
      const fields: Parameters<typeof makeTab>[1] = { name: t.name, dirty: t.dirty };
      if (t.requestId !== undefined) fields.requestId = t.requestId;
      return makeTab(t.draft, fields);
    });
    const at = loaded.tabs.findIndex((t) => t.id === loaded.activeTabId);
    const active = tabs[at >= 0 ? at : 0]?.id ?? null;
    actions.push({ type: "restore-tabs", tabs, activeTabId: active, environmentId: loaded.environmentId });
    return actions;
  }
  const samples = sampleWorkspace(GUEST_WORKSPACE_ID);
  // Documents already there (never from this program's own saves) are kept.
  const keep = loaded ?? { collections: [], folders: [], requests: [], environments: [], history: [] };
  actions.push({
    type: "hydrate",
    catalog: {
      collections: [samples.collection, ...keep.collections.filter((c) => c.id !== samples.collection.id)],
      folders: keep.folders,
      requests: samples.requests,
      environments: [samples.environment, ...keep.environments.filter((e) => e.id !== samples.environment.id)],
      history: keep.history,
    },
  });
  const first = samples.requests[0]!;
  actions.push({ type: "open-tab", tab: makeTab(draftFromRequest(first), { requestId: first.id, name: first.name }) });
  return actions;
}

/** What every `Save` writes. */
export function savedWorkspace(s: State): Workspace {
  return {
    collections: s.collections,
    folders: s.folders,
    requests: s.requests,
    environments: s.environments,
    history: s.history,
    tabs: s.tabs.map((t) => {
      const doc: TabDocument = { id: t.id, name: t.name, dirty: t.dirty, draft: t.draft };
      if (t.requestId !== undefined) doc.requestId = t.requestId;
      return doc;
    }),
    meta: {
      samplesSeeded: s.samplesSeeded === true,
      activeTabId: s.activeTabId ?? null,
      environmentId: s.environmentId ?? "",
    },
  };
}

const SHARED_LISTS = ["collections", "folders", "requests", "environments", "history"] as const;

/**
 * The `Save` record as host JSON, the same text `hostJson` writes for it. Each
 * document's text is kept from the last save, so a change to one request
 * among thousands writes the text of that one again, not of all of them.
 */
export function savedWorkspaceJson(w: Workspace): JsonText {
  const parts: string[] = [];
  for (const key of SHARED_LISTS) parts.push(`"${key}":[${w[key].map((d) => documentJson(d)).join(",")}]`);
  parts.push(`"tabs":${hostJson(w.tabs)}`, `"meta":${hostJson(w.meta)}`);
  return new JsonText(`{${parts.join(",")}}`);
}

/** Whether a change touched anything that is saved. */
export function savedPartsChanged(prev: State, next: State): boolean {
  return (
    prev.guest !== next.guest ||
    prev.collections !== next.collections ||
    prev.folders !== next.folders ||
    prev.requests !== next.requests ||
    prev.environments !== next.environments ||
    prev.history !== next.history ||
    prev.samplesSeeded !== next.samplesSeeded ||
    prev.tabs !== next.tabs ||
    prev.activeTabId !== next.activeTabId ||
    prev.environmentId !== next.environmentId
  );
}

// The application state record, its tabs, the closed union of actions and
// the record builders.
import {
  copyBody,
  copyAuth,
  copyRows,
  type Collection,
  type Draft,
  type Environment,
  type FolderDocument,
  type HistoryEntry,
  type KeyValueRow,
  type RequestDocument,
  type Snapshot,
} from "./documents";
import type { ErrorCode } from "./error-codes";
import type { ItemKind, Place } from "./placement";

export type Mode = "collections" | "history" | "environments" | "settings";
export type MobilePane = "request" | "response" | "collections";
export type SaveResult = "ok" | "error";

export interface Phase {
  name: string;
  ms: number;
}

export interface ResponseRecord {
  status: number;
  headers: KeyValueRow[];
  body: string;
  encoding: "utf-8" | "base64";
  timeMs: number;
  phases: Phase[];
  sizeBytes: number;
  redirectBlocked?: string;
  location: string;
}

export type TabErrorCode = (typeof ErrorCode)[
  "timeout" | "responseTooLarge" | "tooManyRedirects" | "upstream" | "error"];

export interface TabError {
  message: string;
  code: TabErrorCode;
}

export interface HistoryMeta {
  status: number;
  timeMs: number;
  sizeBytes: number;
}

export interface Tab {
  id: string;
  requestId?: string;
  name: string;
  dirty: boolean;
  draft: Draft;
  sending: boolean;
  cancelReady: boolean;
  response: ResponseRecord | null;
  error: TabError | null;
  historyMeta: HistoryMeta | null;
  /** when the running send started (ms since the epoch), for its elapsed time */
  sentAt?: number;
  /** the last send was cancelled: its response, if any, is an older one */
  cancelled?: boolean;
}

export interface WorkspaceRef {
  id: string;
  name: string;
}

export interface State {
  workspaces: WorkspaceRef[];
  workspaceId: string;
  collections: Collection[];
  folders: FolderDocument[];
  requests: RequestDocument[];
  environments: Environment[];
  history: HistoryEntry[];
  environmentId: string;
  userId: string;
  loading: boolean;
  mode: Mode;
  panelOpen: boolean;
  mobilePane: MobilePane;
  collapsed: string[];
  tabs: Tab[];
  closedTabs: Tab[];
  activeTabId: string | null;
  revealedSecret: string | null;
  paletteOpen: boolean;
  shortcutsOpen: boolean;
  importOpen: boolean;
  guest: boolean;
  lastSave: SaveResult | null;
  samplesSeeded: boolean;
}

export interface Catalog {
  collections: Collection[];
  folders: FolderDocument[];
  requests: RequestDocument[];
  environments: Environment[];
  history: HistoryEntry[];
}

export const CLOSED_TABS_LIMIT = 10;
export const HISTORY_LIMIT = 500;
export const PANEL_KEY = "pelkan-panel";

export function initialState(panelOpen = true): State {
  return {
    workspaces: [],
    workspaceId: "",
    collections: [],
    folders: [],
    requests: [],
    environments: [],
    history: [],
    environmentId: "",
    userId: "",
    loading: true,
    mode: "collections",
    panelOpen,
    mobilePane: "request",
    collapsed: [],
    tabs: [],
    closedTabs: [],
    activeTabId: null,
    revealedSecret: null,
    paletteOpen: false,
    shortcutsOpen: false,
    importOpen: false,
    guest: false,
    lastSave: null,
    samplesSeeded: false,
  };
}

/** "pelkan-panel" holding "0" means closed; anything else, or no storage, means open. */
export function readPanelOpen(storage: Pick<Storage, "getItem"> | undefined): boolean {
  try {
    return storage?.getItem(PANEL_KEY) !== "0";
  } catch {
    return true;
  }
}

// ---------------------------------------------------------------- actions

export type Action =
  | { type: "guest-enter"; samplesSeeded: boolean }
  | { type: "hydrate"; catalog: Catalog }
  | { type: "restore-tabs"; tabs: Tab[]; activeTabId: string | null; environmentId: string }
  | { type: "mode"; mode: Mode }
  | { type: "environment"; environmentId: string }
  | { type: "panel"; open: boolean }
  | { type: "mobile"; pane: MobilePane }
  | { type: "toggle-collapsed"; id: string }
  | { type: "collection-upsert"; collection: Collection; replaceId?: string }
  | { type: "collection-remove"; id: string }
  | { type: "folder-upsert"; folder: FolderDocument; replaceId?: string }
  | { type: "folder-remove"; id: string }
  | { type: "request-upsert"; request: RequestDocument }
  /** Copies added in one step: the collections first, then folders (parents first), then requests. */
  | { type: "catalogue-add"; collections: Collection[]; folders: FolderDocument[]; requests: RequestDocument[] }
  | { type: "request-remove"; id: string }
  /** The request's new name, in the catalogue and in its open tabs (which stay as clean or dirty as they were). */
  | { type: "request-rename"; id: string; name: string }
  /** A request or folder put at a place with a new sort key; a folder into itself or below itself is refused. */
  | { type: "move"; kind: ItemKind; id: string; place: Place; sortKey: string }
  | { type: "request-deprecated"; tabId: string; requestId: string | null; deprecated: boolean }
  /** `select` makes the environment the active one in the same step (a new or imported one). */
  | { type: "environment-upsert"; environment: Environment; replaceId?: string; select?: boolean }
  | { type: "environment-remove"; id: string }
  | { type: "env-variables"; environmentId: string; variables: Environment["variables"] }
  | { type: "history-remove"; ids: string[] }
  /** `pane` is the narrow layout's pane to show with the tab. */
  | { type: "open-tab"; tab: Tab; pane?: MobilePane }
  /** A new request's tab, shown in the collections mode with the request pane. */
  | { type: "new-request"; tab: Tab }
  | { type: "focus-tab"; tabId: string }
  | { type: "close-tabs"; tabIds: string[] }
  | { type: "reopen-tabs"; tabs: readonly Tab[] }
  | { type: "duplicate-tab"; after: string; tab: Tab }
  | { type: "patch-draft"; tabId: string; patch: Partial<Draft> }
  | { type: "replace-draft"; tabId: string; draft: Draft; name: string; dirty: boolean; seeded?: boolean }
  | { type: "saved"; tabId: string; request: RequestDocument; draft?: Draft }
  | { type: "send-start"; tabId: string; at?: number }
  | { type: "cancel-ready"; tabId: string }
  | { type: "send-ok"; tabId: string; response: ResponseRecord; entry?: HistoryEntry }
  | { type: "send-fail"; tabId: string; error: TabError; entry?: HistoryEntry }
  | { type: "send-idle"; tabId: string }
  | { type: "reveal"; key: string | null }
  | { type: "palette"; open: boolean }
  | { type: "shortcuts"; open: boolean }
  | { type: "import"; open: boolean }
  | { type: "last-save"; result: SaveResult }
  | {
      type: "import-apply";
      collections: Collection[];
      folders: FolderDocument[];
      requests: RequestDocument[];
      environments: Environment[];
    };

export type ActionType = Action["type"];

// ---------------------------------------------------------------- derived values

export function activeTab(s: State): Tab | null {
  if (s.activeTabId === null) return null;
  return s.tabs.find((t) => t.id === s.activeTabId) ?? null;
}

export function activeEnvironment(s: State): Environment | null {
  return s.environments.find((e) => e.id === s.environmentId) ?? null;
}

// ---------------------------------------------------------------- builders

let tabCounter = 0;

/** Tests start counting again; the interface never does. */
export function resetTabCounter(): void {
  tabCounter = 0;
}

export function makeTab(draft: Draft, fields: Partial<Tab> = {}): Tab {
  tabCounter += 1;
  return {
    id: `tab_${tabCounter}`,
    name: draft.name,
    dirty: false,
    draft,
    sending: false,
    cancelReady: false,
    response: null,
    error: null,
    historyMeta: null,
    ...fields,
  };
}

export function newDraft(collectionId: string, now: number = Date.now()): Draft {
  return {
    name: "Untitled",
    method: "GET",
    url: "",
    params: [],
    headers: [],
    body: { mode: "none", content: "" },
    auth: { type: "none" },
    collectionId,
    folderId: null,
    sortKey: `n${now}`,
    formatVersion: 1,
  };
}

export function draftFromRequest(r: RequestDocument): Draft {
  return {
    name: r.name,
    method: r.method,
    url: r.url,
    params: copyRows(r.params),
    headers: copyRows(r.headers),
    body: copyBody(r.body),
    auth: copyAuth(r.auth),
    collectionId: r.collectionId,
    folderId: r.folderId,
    sortKey: r.sortKey,
    formatVersion: r.formatVersion,
    deprecated: r.deprecated === true,
  };
}

export function draftFromHistory(s: Snapshot, collectionId: string, folderId: string | null): Draft {
  return {
    // Named by its URL alone: the tab and the tree show the method beside the name.
    name: s.url.trim() === "" ? "Untitled" : s.url,
    method: s.method,
    url: s.url,
    params: copyRows(s.params),
    headers: copyRows(s.headers),
    body: { mode: s.body.mode, content: s.body.content },
    auth: copyAuth(s.auth),
    collectionId,
    folderId,
    sortKey: "z",
    formatVersion: 1,
  };
}

export function isBlankTab(t: Tab): boolean {
  return t.requestId === undefined && t.draft.url.trim() === "";
}

// The state container: runs the reducer, notifies subscribers, hands every
// saved change to the save queue, and offers the store operations.
import {
  copyDraft,
  makeRequestId,
  makeTempId,
  type Draft,
  type Environment,
  type RequestDocument,
  type Variable,
  type Workspace,
} from "./documents";
import { readEnvironmentFile } from "./files";
import { duplicateCollectionActions, duplicateFolderActions, duplicateRequestActions } from "./duplicate";
import { callNative, isCancelled, SOMETHING_WENT_WRONG } from "./native";
import { reduce } from "./reducer";
import { createSaveQueue, type SaveQueue } from "./save-queue";
import { looksLikeCurl, makeHistoryEntry, sendDraft, snapshotOf, tabErrorOf } from "./send";
import { copyName } from "./sortkeys";
import {
  PANEL_KEY,
  activeEnvironment,
  activeTab,
  draftFromHistory,
  draftFromRequest,
  initialState,
  isBlankTab,
  makeTab,
  newDraft,
  readPanelOpen,
  type Action,
  type Mode,
  type MobilePane,
  type ResponseRecord,
  type State,
  type Tab,
} from "./state";
import { enterGuestActions, savedPartsChanged, savedWorkspace, type LoadedCatalog } from "./workspace";

export interface Notice {
  kind: "success" | "error" | "info";
  message: string;
  /** a later notice with the same id replaces the earlier one */
  id?: string;
  action?: { label: string; run: () => void };
}

export const SAVE_NOTICE_ID = "native-save";
export const CANCEL_READY_MS = 300;

/** Import parsers live with the import features; they register here. */
export interface Importers {
  importCurl?: (store: Store, command: string) => void | Promise<void>;
  importCatalog?: (store: Store, text: string) => void | Promise<void>;
  /** replaces the built-in Postman environment reader */
  importEnvironment?: (store: Store, text: string) => Pick<Environment, "name" | "variables"> | Promise<Pick<Environment, "name" | "variables">>;
}

export interface StoreDeps {
  notify?: (notice: Notice) => void;
  storage?: Pick<Storage, "getItem" | "setItem">;
  save?: (workspace: Workspace) => Promise<unknown>;
  /** the pause between saves (tests give fake timers) */
  pause?: (ms: number) => Promise<void>;
  now?: () => number;
  /** freeze every new state (development builds) */
  freeze?: boolean;
}

export interface StoreOps {
  setWorkspace(id: string): void;
  setMode(mode: Mode): void;
  setEnvironment(id: string): void;
  setPanel(open: boolean): void;
  setMobilePane(pane: MobilePane): void;
  toggleCollapsed(id: string): void;
  focusTab(tabId: string): void;
  revealSecret(key: string | null): void;
  setPalette(open: boolean): void;
  setShortcuts(open: boolean): void;
  setImport(open: boolean): void;
  openRequest(requestId: string): void;
  newRequest(): void;
  closeTabs(tabIds: readonly string[]): void;
  reopenTabs(tabs: readonly Tab[]): void;
  duplicateTab(tabId: string): void;
  patchDraft(patch: Partial<Draft>): void;
  save(): void;
  send(): void;
  cancel(): void;
  /** Send, then download the response once it arrives in the active tab. */
  sendAndDownload(): void;
  importCurl(command: string): Promise<void>;
  importCatalog(text: string): Promise<void>;
  importApply(docs: Omit<Extract<Action, { type: "import-apply" }>, "type">): void;
  setVariables(variables: Variable[]): void;
  saveEnvironment(): void;
  createCollection(name: string): void;
  renameCollection(id: string, name: string): void;
  saveCollectionVariables(id: string, variables: Variable[]): void;
  deleteCollection(id: string): void;
  createFolder(collectionId: string, parentId: string | null, name: string): void;
  renameFolder(id: string, name: string): void;
  deleteFolder(id: string): void;
  deleteRequest(id: string): void;
  createEnvironment(name: string): void;
  renameEnvironment(id: string, name: string): void;
  deleteEnvironment(id: string): void;
  importEnvironment(text: string): Promise<void>;
  duplicateCollection(id: string): void;
  duplicateFolder(id: string): void;
  duplicateRequest(id: string): void;
  setDeprecated(flag: boolean): void;
  removeHistory(ids: readonly string[]): void;
  openHistory(entryId: string): void;
  enterGuest(loaded: LoadedCatalog | null): void;
}

export interface Store extends StoreOps {
  getState(): State;
  subscribe(listener: () => void): () => void;
  dispatch(action: Action): void;
  /** Registers the import parsers of the import features. */
  setImporters(importers: Importers): void;
  /** Registers what "Send and download" does with the response. */
  setDownloadHandler(handler: ((response: ResponseRecord, tab: Tab) => void) | null): void;
  /** Whether saving is on (after enterGuest). */
  readonly saving: boolean;
  /** Writes a pending save at once (the page is being hidden or closed). */
  flushSave(): Promise<void>;
}

export function deepFreeze<T>(value: T): T {
  if (typeof value !== "object" || value === null || Object.isFrozen(value)) return value;
  Object.freeze(value);
  for (const v of Object.values(value as object)) deepFreeze(v);
  return value;
}

function defaultStorage(): Pick<Storage, "getItem" | "setItem"> | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

export function createStore(deps: StoreDeps = {}): Store {
  const storage = deps.storage ?? defaultStorage();
  const notify = deps.notify ?? (() => undefined);
  const now = deps.now ?? Date.now;
  const freeze = deps.freeze ?? false;
  const saveNative = deps.save ?? ((w: Workspace) => callNative("Save", [w]));

  let state = initialState(readPanelOpen(storage));
  if (freeze) deepFreeze(state);
  const listeners = new Set<() => void>();
  let savingOn = false;
  let importers: Importers = {};
  let downloadHandler: ((response: ResponseRecord, tab: Tab) => void) | null = null;
  let download: { tabId: string; before: ResponseRecord | null } | null = null;
  const runs = new Map<string, { controller: AbortController; timer: ReturnType<typeof setTimeout> | undefined }>();
  const queue: SaveQueue<State> = createSaveQueue((s) => saveNative(savedWorkspace(s)), deps.pause);
  let watched: Promise<void> | null = null;

  const watchSave = (completion: Promise<void>) => {
    if (completion === watched) return;
    watched = completion;
    completion.then(
      () => dispatch({ type: "last-save", result: "ok" }),
      (e: unknown) => {
        dispatch({ type: "last-save", result: "error" });
        const text = e instanceof Error && e.message !== "" ? e.message : SOMETHING_WENT_WRONG;
        notify({ kind: "error", id: SAVE_NOTICE_ID, message: `Your changes were not saved. ${text}` });
      },
    );
  };

  function dispatch(action: Action): void {
    const prev = state;
    const next = reduce(prev, action);
    if (next === prev) return;
    if (freeze) deepFreeze(next);
    state = next;
    if (prev.panelOpen !== next.panelOpen) {
      try {
        storage?.setItem(PANEL_KEY, next.panelOpen ? "1" : "0");
      } catch {
        /* a failed write is ignored */
      }
    }
    if (runs.size > 0 && prev.tabs !== next.tabs) {
      // However a tab went (a removed collection, folder or request closes
      // its tabs too), its running send ends as a cancellation.
      const open = new Set(next.tabs.map((t) => t.id));
      for (const tabId of runs.keys()) if (!open.has(tabId)) abortRun(tabId);
    }
    if (savingOn && next.guest && savedPartsChanged(prev, next)) watchSave(queue.enqueueSave(next));
    for (const l of [...listeners]) l();
    checkDownload();
  }

  function checkDownload() {
    if (!download) return;
    const tab = activeTab(state);
    if (!tab || tab.id !== download.tabId || tab.sending) return;
    if (tab.response && tab.response !== download.before) {
      const response = tab.response;
      const handler = downloadHandler;
      download = null;
      // Outside the dispatch that brought the response: a handler that
      // throws cannot turn the finished send into a failure.
      if (handler) queueMicrotask(() => handler(response, tab));
    } else if (tab.error) {
      download = null;
    }
  }

  const trimmed = (name: string) => name.trim();

  function finishRun(tabId: string) {
    const run = runs.get(tabId);
    if (run?.timer !== undefined) clearTimeout(run.timer);
    runs.delete(tabId);
  }

  function abortRun(tabId: string) {
    const run = runs.get(tabId);
    if (!run) return;
    run.controller.abort();
    if (run.timer !== undefined) clearTimeout(run.timer);
  }

  async function runSend(tab: Tab) {
    const tabId = tab.id;
    runs.get(tabId)?.controller.abort();
    const controller = new AbortController();
    const run: { controller: AbortController; timer: ReturnType<typeof setTimeout> | undefined } = {
      controller,
      timer: undefined,
    };
    runs.set(tabId, run);
    dispatch({ type: "send-start", tabId });
    run.timer = setTimeout(() => dispatch({ type: "cancel-ready", tabId }), CANCEL_READY_MS);
    const snapshot = snapshotOf(tab.draft);
    const requestId = tab.requestId;
    const s = state;
    const collection = s.collections.find((c) => c.id === tab.draft.collectionId) ?? null;
    // A run that a newer send of the same tab replaced reports nothing: its
    // outcome would land on the newer send (a tab closed and brought back at
    // once keeps its id).
    const current = () => runs.get(tabId) === run;
    try {
      const response = await sendDraft(tab.draft, activeEnvironment(s), collection, controller.signal);
      if (!current()) return;
      const entry = makeHistoryEntry(snapshot, response, requestId, new Date(now()));
      dispatch({ type: "send-ok", tabId, response, entry });
      dispatch({ type: "mobile", pane: "response" });
    } catch (e) {
      if (!current()) return;
      if (isCancelled(e)) dispatch({ type: "send-idle", tabId });
      else dispatch({ type: "send-fail", tabId, error: tabErrorOf(e) });
    } finally {
      if (current()) finishRun(tabId);
      else if (run.timer !== undefined) clearTimeout(run.timer);
    }
  }

  const ops: StoreOps = {
    setWorkspace: () => undefined,
    setMode: (mode) => dispatch({ type: "mode", mode }),
    setEnvironment: (environmentId) => dispatch({ type: "environment", environmentId }),
    setPanel: (open) => dispatch({ type: "panel", open }),
    setMobilePane: (pane) => dispatch({ type: "mobile", pane }),
    toggleCollapsed: (id) => dispatch({ type: "toggle-collapsed", id }),
    focusTab: (tabId) => dispatch({ type: "focus-tab", tabId }),
    revealSecret: (key) => dispatch({ type: "reveal", key }),
    setPalette: (open) => dispatch({ type: "palette", open }),
    setShortcuts: (open) => dispatch({ type: "shortcuts", open }),
    setImport: (open) => dispatch({ type: "import", open }),

    openRequest(requestId) {
      const r = state.requests.find((x) => x.id === requestId);
      if (!r) return;
      dispatch({ type: "open-tab", tab: makeTab(draftFromRequest(r), { requestId: r.id, name: r.name }) });
      dispatch({ type: "mobile", pane: "request" });
    },

    newRequest() {
      const s = state;
      const collection = s.collections.find((c) => c.workspaceId === s.workspaceId) ?? s.collections[0];
      dispatch({ type: "open-tab", tab: makeTab(newDraft(collection?.id ?? "", now()), { dirty: true }) });
      dispatch({ type: "mode", mode: "collections" });
      dispatch({ type: "mobile", pane: "request" });
    },

    closeTabs(tabIds) {
      const wanted = new Set(tabIds);
      const closing = state.tabs.filter((t) => wanted.has(t.id));
      if (closing.length === 0) return;
      for (const t of closing) abortRun(t.id);
      dispatch({ type: "close-tabs", tabIds: closing.map((t) => t.id) });
      const unsaved = closing.filter((t) => t.dirty && !isBlankTab(t));
      if (unsaved.length === 0) return;
      const message =
        unsaved.length === 1 ? `Closed ${unsaved[0]!.name} without saving` : `Closed ${unsaved.length} tabs without saving`;
      notify({
        kind: "info",
        message,
        action: { label: "Undo", run: () => ops.reopenTabs(unsaved) },
      });
    },

    reopenTabs(tabs) {
      for (const tab of tabs) dispatch({ type: "reopen-tab", tab });
    },

    duplicateTab(tabId) {
      const tab = state.tabs.find((t) => t.id === tabId);
      if (!tab) return;
      const name = copyName(tab.name);
      const draft = { ...copyDraft(tab.draft), name };
      dispatch({ type: "duplicate-tab", after: tab.id, tab: makeTab(draft, { name, dirty: true }) });
    },

    patchDraft(patch) {
      const tab = activeTab(state);
      if (tab) dispatch({ type: "patch-draft", tabId: tab.id, patch });
    },

    save() {
      const tab = activeTab(state);
      if (!tab) return;
      const name = tab.draft.name.trim() || "Untitled";
      const { deprecated, ...draft } = tab.draft;
      const request: RequestDocument = {
        ...draft,
        id: tab.requestId ?? makeRequestId(),
        name,
        deprecated: deprecated === true,
      };
      dispatch({ type: "saved", tabId: tab.id, request });
      notify({ kind: "success", message: "Saved" });
    },

    send() {
      download = null;
      const tab = activeTab(state);
      if (!tab || tab.sending || looksLikeCurl(tab.draft.url)) return;
      void runSend(tab);
    },

    cancel() {
      const tab = activeTab(state);
      if (!tab || !tab.sending || !tab.cancelReady) return;
      runs.get(tab.id)?.controller.abort();
    },

    sendAndDownload() {
      const tab = activeTab(state);
      if (!tab || tab.sending) return;
      const remembered = { tabId: tab.id, before: tab.response };
      ops.send();
      if (activeTab(state)?.sending) download = remembered;
      checkDownload();
    },

    async importCurl(command) {
      if (!importers.importCurl) throw new Error("Import is not available.");
      await importers.importCurl(store, command);
    },

    async importCatalog(text) {
      if (state.workspaceId === "") throw new Error("Choose a workspace before importing.");
      if (!importers.importCatalog) throw new Error("Import is not available.");
      await importers.importCatalog(store, text);
    },

    importApply(docs) {
      dispatch({ type: "import-apply", ...docs });
    },

    setVariables(variables) {
      if (state.environmentId === "") return;
      dispatch({ type: "env-variables", environmentId: state.environmentId, variables });
    },

    saveEnvironment: () => undefined,

    createCollection(name) {
      if (state.workspaceId === "" || trimmed(name) === "") return;
      dispatch({
        type: "collection-upsert",
        collection: { id: makeTempId("col"), workspaceId: state.workspaceId, name: trimmed(name), variables: [] },
      });
    },

    renameCollection(id, name) {
      const c = state.collections.find((x) => x.id === id);
      if (!c || trimmed(name) === "") return;
      dispatch({ type: "collection-upsert", collection: { ...c, name: trimmed(name), seeded: false } });
    },

    saveCollectionVariables(id, variables) {
      const c = state.collections.find((x) => x.id === id);
      if (!c) return;
      dispatch({ type: "collection-upsert", collection: { ...c, variables, seeded: false } });
    },

    deleteCollection(id) {
      if (state.collections.some((c) => c.id === id)) dispatch({ type: "collection-remove", id });
    },

    createFolder(collectionId, parentId, name) {
      if (state.workspaceId === "" || trimmed(name) === "") return;
      dispatch({
        type: "folder-upsert",
        folder: { id: makeTempId("fld"), collectionId, parentId, name: trimmed(name), sortKey: `n${now()}` },
      });
    },

    renameFolder(id, name) {
      const f = state.folders.find((x) => x.id === id);
      if (!f || trimmed(name) === "") return;
      dispatch({ type: "folder-upsert", folder: { ...f, name: trimmed(name) } });
    },

    deleteFolder: (id) => dispatch({ type: "folder-remove", id }),

    deleteRequest(id) {
      if (state.requests.some((r) => r.id === id)) dispatch({ type: "request-remove", id });
    },

    createEnvironment(name) {
      if (state.workspaceId === "" || trimmed(name) === "") return;
      const environment: Environment = {
        id: makeTempId("env"),
        workspaceId: state.workspaceId,
        name: trimmed(name),
        variables: [],
      };
      dispatch({ type: "environment-upsert", environment });
      dispatch({ type: "environment", environmentId: environment.id });
    },

    renameEnvironment(id, name) {
      const e = state.environments.find((x) => x.id === id);
      if (!e || trimmed(name) === "") return;
      dispatch({ type: "environment-upsert", environment: { ...e, name: trimmed(name), seeded: false } });
    },

    deleteEnvironment(id) {
      if (state.environments.some((e) => e.id === id)) dispatch({ type: "environment-remove", id });
    },

    async importEnvironment(text) {
      if (state.workspaceId === "") throw new Error("Choose a workspace before importing.");
      const read = importers.importEnvironment
        ? await importers.importEnvironment(store, text)
        : readEnvironmentFile(text);
      const environment: Environment = {
        ...read,
        id: makeTempId("env"),
        workspaceId: state.workspaceId,
        name: read.name,
        variables: read.variables,
      };
      dispatch({ type: "environment-upsert", environment });
      dispatch({ type: "environment", environmentId: environment.id });
    },

    duplicateCollection(id) {
      for (const a of duplicateCollectionActions(state, id)) dispatch(a);
    },
    duplicateFolder(id) {
      for (const a of duplicateFolderActions(state, id)) dispatch(a);
    },
    duplicateRequest(id) {
      for (const a of duplicateRequestActions(state, id)) dispatch(a);
    },

    setDeprecated(flag) {
      const tab = activeTab(state);
      if (!tab) return;
      const requestId = tab.requestId === undefined || tab.requestId.startsWith("tmp_") ? null : tab.requestId;
      dispatch({ type: "request-deprecated", tabId: tab.id, requestId, deprecated: flag });
    },

    removeHistory: (ids) => dispatch({ type: "history-remove", ids: [...ids] }),

    openHistory(entryId) {
      const s = state;
      const entry = s.history.find((h) => h.id === entryId);
      if (!entry) return;
      const request = entry.requestId !== undefined ? s.requests.find((r) => r.id === entry.requestId) : undefined;
      let draft: Draft;
      let name: string;
      if (request) {
        draft = draftFromRequest(request);
        name = request.name;
      } else {
        const collection = s.collections.find((c) => c.workspaceId === entry.workspaceId);
        draft = draftFromHistory(entry.snapshot, collection?.id ?? "", null);
        name = `${entry.snapshot.method} ${entry.snapshot.url}`;
      }
      const fields: Partial<Tab> = {
        name,
        historyMeta: { status: entry.status, timeMs: entry.timeMs, sizeBytes: entry.sizeBytes },
      };
      if (entry.requestId !== undefined) fields.requestId = entry.requestId;
      dispatch({ type: "open-tab", tab: makeTab(draft, fields) });
      dispatch({ type: "mobile", pane: "response" });
    },

    enterGuest(loaded) {
      for (const a of enterGuestActions(loaded)) dispatch(a);
      if (!savingOn) {
        savingOn = true;
        // Everything put in place above is written at once (samples included).
        if (state.guest) watchSave(queue.enqueueSave(state));
      }
    },
  };

  const store: Store = {
    ...ops,
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    dispatch,
    setImporters(next) {
      importers = { ...importers, ...next };
    },
    setDownloadHandler(handler) {
      downloadHandler = handler;
    },
    get saving() {
      return savingOn;
    },
    flushSave() {
      const done = queue.flush();
      if (queue.running) watchSave(done);
      return done.catch(() => undefined);
    },
  };
  return store;
}

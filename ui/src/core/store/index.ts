// The store: the container of the state with the operations the screens call.
// The container, the send lifecycle, the tab operations and the catalogue
// operations live in files of their own; this file puts them together.
import type { Environment } from "../documents";
import type { Action, Mode, MobilePane, State } from "../state";
import type { Workspace } from "../documents";
import { enterGuestActions, type LoadedCatalog } from "../workspace";
import { createCatalogue, type CatalogueOps } from "./catalogue";
import { createContainer } from "./container";
import { createSending, type DownloadHandler } from "./sending";
import { createTabOps, type TabOps } from "./tabs";

export { SAVE_NOTICE_ID, deepFreeze } from "./container";
export { CANCEL_READY_MS } from "./sending";

export interface Notice {
  kind: "success" | "error" | "info";
  message: string;
  /** a later notice with the same id replaces the earlier one */
  id?: string;
  action?: { label: string; run: () => void };
}

/** What a collection import reports to the one who asked for it. */
export interface CatalogImport {
  imported: number;
  total: number;
  failures: { name: string; reason: string }[];
}

/** Import parsers live with the import features; they register here. */
export interface Importers {
  importCurl?: (store: Store, command: string) => void | Promise<void>;
  importCatalog?: (store: Store, text: string) => CatalogImport | Promise<CatalogImport>;
  /** replaces the built-in Postman environment reader */
  importEnvironment?: (
    store: Store,
    text: string,
  ) => Pick<Environment, "name" | "variables"> | Promise<Pick<Environment, "name" | "variables">>;
}

export interface StoreDeps {
  notify?: (notice: Notice) => void;
  storage?: Pick<Storage, "getItem" | "setItem">;
  save?: (workspace: Workspace) => Promise<unknown>;
  /** the pause between saves (tests give fake timers) */
  pause?: (ms: number) => Promise<void>;
  /** waited for before each save; without `save` too, the host's saves wait for the next painted frame */
  settle?: () => Promise<void>;
  now?: () => number;
  /** freeze every new state (development builds) */
  freeze?: boolean;
}

export interface ViewOps {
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
}

export interface SendOps {
  send(): void;
  cancel(): void;
  /** Send, then download the response once it arrives in the active tab. */
  sendAndDownload(): void;
}

export interface StoreOps extends ViewOps, TabOps, SendOps, CatalogueOps {
  enterGuest(loaded: LoadedCatalog | null): void;
}

export interface Store extends StoreOps {
  getState(): State;
  subscribe(listener: () => void): () => void;
  dispatch(action: Action): void;
  /** Registers the import parsers of the import features. */
  setImporters(importers: Importers): void;
  /** Registers what "Send and download" does with the response. */
  setDownloadHandler(handler: DownloadHandler | null): void;
  /** Whether saving is on (after enterGuest). */
  readonly saving: boolean;
  /** Writes a pending save at once (the page is being hidden or closed). */
  flushSave(): Promise<void>;
}

export function createStore(deps: StoreDeps = {}): Store {
  const c = createContainer(deps);
  const dispatch = c.dispatch;
  const sending = createSending(c);
  let importers: Importers = {};

  const view: ViewOps = {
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
  };

  const store: Store = {
    ...view,
    ...createTabOps(c, sending),
    send: sending.send,
    cancel: sending.cancel,
    sendAndDownload: sending.sendAndDownload,
    ...createCatalogue(
      c,
      () => store,
      () => importers,
    ),
    enterGuest(loaded) {
      for (const a of enterGuestActions(loaded)) dispatch(a);
      c.startSaving();
    },
    getState: c.getState,
    subscribe: c.subscribe,
    dispatch,
    setImporters(next) {
      importers = { ...importers, ...next };
    },
    setDownloadHandler: sending.setDownloadHandler,
    get saving() {
      return c.saving;
    },
    flushSave: c.flushSave,
  };
  return store;
}

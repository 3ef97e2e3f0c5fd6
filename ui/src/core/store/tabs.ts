// The tab operations: opening requests and history entries, new and copied
// tabs, edits to the draft, Save, and closing with an Undo.
import { copyDraft, makeRequestId, type Draft, type RequestDocument } from "../documents";
import { copyName } from "../sortkeys";
import { activeTab, draftFromHistory, draftFromRequest, isBlankTab, makeTab, newDraft, type Tab } from "../state";
import type { Container } from "./container";
import { siblingsAt, sortKeyAt, type Place } from "../placement";
import type { Sending } from "./sending";

export interface TabOps {
  openRequest(requestId: string): void;
  /** A new tab; with a place, its draft belongs there (at the end). */
  newRequest(place?: Place): void;
  /** Renames the tab's request (saved at once when it is a saved one) or its unsaved draft. */
  renameTab(tabId: string, name: string): void;
  closeTabs(tabIds: readonly string[]): void;
  reopenTabs(tabs: readonly Tab[]): void;
  duplicateTab(tabId: string): void;
  patchDraft(patch: Partial<Draft>): void;
  save(): void;
  /** The first Save of a request never saved: its name and place chosen. */
  saveAs(name: string, place: Place): void;
  setDeprecated(flag: boolean): void;
  removeHistory(ids: readonly string[]): void;
  openHistory(entryId: string): void;
}

export function createTabOps(c: Container, sending: Pick<Sending, "abort">): TabOps {
  const state = c.getState;
  const dispatch = c.dispatch;

  const ops: TabOps = {
    openRequest(requestId) {
      const r = state().requests.find((x) => x.id === requestId);
      if (!r) return;
      dispatch({
        type: "open-tab",
        tab: makeTab(draftFromRequest(r), { requestId: r.id, name: r.name }),
        pane: "request",
      });
    },

    newRequest(place) {
      const s = state();
      if (place && s.collections.some((x) => x.id === place.collectionId)) {
        const draft = {
          ...newDraft(place.collectionId, c.now()),
          folderId: place.folderId,
          sortKey: sortKeyAt(siblingsAt(s, place), ""),
        };
        dispatch({ type: "new-request", tab: makeTab(draft) });
        return;
      }
      const collection = s.collections.find((x) => x.workspaceId === s.workspaceId) ?? s.collections[0];
      // Untouched, it has nothing to lose: its first edit marks it unsaved.
      dispatch({ type: "new-request", tab: makeTab(newDraft(collection?.id ?? "", c.now())) });
    },

    renameTab(tabId, name) {
      const tab = state().tabs.find((t) => t.id === tabId);
      const n = name.trim();
      if (!tab || n === "" || n === tab.name) return;
      if (tab.requestId !== undefined && state().requests.some((r) => r.id === tab.requestId)) {
        dispatch({ type: "request-rename", id: tab.requestId, name: n });
      } else {
        dispatch({ type: "patch-draft", tabId, patch: { name: n } });
      }
    },

    closeTabs(tabIds) {
      const wanted = new Set(tabIds);
      const closing = state().tabs.filter((t) => wanted.has(t.id));
      if (closing.length === 0) return;
      for (const t of closing) sending.abort(t.id);
      dispatch({ type: "close-tabs", tabIds: closing.map((t) => t.id) });
      const unsaved = closing.filter((t) => t.dirty && !isBlankTab(t));
      if (unsaved.length === 0) return;
      const message =
        unsaved.length === 1
          ? `Closed ${unsaved[0]!.name} without saving`
          : `Closed ${unsaved.length} tabs without saving`;
      c.notify({ kind: "info", message, action: { label: "Undo", run: () => ops.reopenTabs(unsaved) } });
    },

    reopenTabs(tabs) {
      if (tabs.length > 0) dispatch({ type: "reopen-tabs", tabs });
    },

    duplicateTab(tabId) {
      const tab = state().tabs.find((t) => t.id === tabId);
      if (!tab) return;
      const name = copyName(tab.name);
      const draft = { ...copyDraft(tab.draft), name };
      dispatch({ type: "duplicate-tab", after: tab.id, tab: makeTab(draft, { name, dirty: true }) });
    },

    patchDraft(patch) {
      const tab = activeTab(state());
      if (tab) dispatch({ type: "patch-draft", tabId: tab.id, patch });
    },

    save() {
      const tab = activeTab(state());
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
      c.notify({ kind: "success", message: "Saved" });
    },

    saveAs(name, place) {
      const s = state();
      const tab = activeTab(s);
      if (!tab || !s.collections.some((x) => x.id === place.collectionId)) return;
      const folderId =
        place.folderId !== null &&
        s.folders.some((f) => f.id === place.folderId && f.collectionId === place.collectionId)
          ? place.folderId
          : null;
      const at = { collectionId: place.collectionId, folderId };
      const { deprecated, ...rest } = tab.draft;
      const draft: Draft = {
        ...rest,
        name: name.trim() || "Untitled",
        collectionId: at.collectionId,
        folderId,
        sortKey: sortKeyAt(siblingsAt(s, at), ""),
      };
      if (deprecated !== undefined) draft.deprecated = deprecated;
      const request: RequestDocument = {
        ...draft,
        id: tab.requestId ?? makeRequestId(),
        deprecated: deprecated === true,
      };
      dispatch({ type: "saved", tabId: tab.id, request, draft });
      c.notify({ kind: "success", message: "Saved" });
    },

    setDeprecated(flag) {
      const tab = activeTab(state());
      if (!tab) return;
      const requestId = tab.requestId === undefined || tab.requestId.startsWith("tmp_") ? null : tab.requestId;
      dispatch({ type: "request-deprecated", tabId: tab.id, requestId, deprecated: flag });
    },

    removeHistory: (ids) => dispatch({ type: "history-remove", ids: [...ids] }),

    openHistory(entryId) {
      const s = state();
      const entry = s.history.find((h) => h.id === entryId);
      if (!entry) return;
      const request = entry.requestId !== undefined ? s.requests.find((r) => r.id === entry.requestId) : undefined;
      let draft: Draft;
      let name: string;
      if (request) {
        draft = draftFromRequest(request);
        name = request.name;
      } else {
        const collection = s.collections.find((x) => x.workspaceId === entry.workspaceId);
        draft = draftFromHistory(entry.snapshot, collection?.id ?? "", null);
        name = draft.name;
      }
      const fields: Partial<Tab> = {
        name,
        historyMeta: { status: entry.status, timeMs: entry.timeMs, sizeBytes: entry.sizeBytes },
      };
      if (entry.requestId !== undefined) fields.requestId = entry.requestId;
      dispatch({ type: "open-tab", tab: makeTab(draft, fields), pane: "response" });
    },
  };
  return ops;
}

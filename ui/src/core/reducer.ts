// The one pure reducer: (state, action) → new state. It never calls out.
import { GUEST_WORKSPACE_ID, GUEST_WORKSPACE_NAME, type Environment, type RequestDocument } from "./documents";
import type { Place } from "./placement";
import {
  CLOSED_TABS_LIMIT,
  HISTORY_LIMIT,
  draftFromRequest,
  isBlankTab,
  type Action,
  type MobilePane,
  type Mode,
  type State,
  type Tab,
} from "./state";

interface WithId {
  id: string;
}

/** Removes every document with the new one's id (or `replaceId`), then appends it. */
function upsert<T extends WithId>(items: readonly T[], doc: T, replaceId?: string): T[] {
  const out = items.filter((d) => d.id !== doc.id && (replaceId === undefined || d.id !== replaceId));
  out.push(doc);
  return out;
}

function firstEnvironmentOf(envs: readonly Environment[], workspaceId: string): string {
  return envs.find((e) => e.workspaceId === workspaceId)?.id ?? "";
}

function patchTab(s: State, tabId: string, change: (t: Tab) => Tab): State {
  const i = s.tabs.findIndex((t) => t.id === tabId);
  if (i < 0) return s;
  const tabs = s.tabs.slice();
  tabs[i] = change(s.tabs[i]!);
  return { ...s, tabs };
}

function closeTab(s: State, tabId: string): State {
  const index = s.tabs.findIndex((t) => t.id === tabId);
  if (index < 0) return s;
  const tab = s.tabs[index]!;
  const tabs = s.tabs.filter((_, i) => i !== index);
  let activeTabId = s.activeTabId;
  if (s.activeTabId === tabId) activeTabId = tabs[index]?.id ?? tabs[index - 1]?.id ?? null;
  let closedTabs = s.closedTabs;
  if (!isBlankTab(tab)) {
    const kept = closedTabs.filter(
      (c) => c.id !== tab.id && (tab.requestId === undefined || c.requestId !== tab.requestId),
    );
    closedTabs = [{ ...tab, response: null, error: null }, ...kept].slice(0, CLOSED_TABS_LIMIT);
  }
  return { ...s, tabs, activeTabId, closedTabs };
}

function closeTabs(s: State, ids: readonly string[]): State {
  return ids.reduce(closeTab, s);
}

function tabIdsOfRequests(s: State, requestIds: ReadonlySet<string>): string[] {
  return s.tabs.filter((t) => t.requestId !== undefined && requestIds.has(t.requestId)).map((t) => t.id);
}

/** Removes the requests, closing their tabs first (in tab order). */
function removeRequests(s: State, ids: ReadonlySet<string>): State {
  if (ids.size === 0) return s;
  const closed = closeTabs(s, tabIdsOfRequests(s, ids));
  return { ...closed, requests: closed.requests.filter((r) => !ids.has(r.id)) };
}

function reopenTab(s: State, tab: Tab): State {
  const closedTabs = s.closedTabs.filter(
    (c) => c.id !== tab.id && (tab.requestId === undefined || c.requestId !== tab.requestId),
  );
  const open = s.tabs.find((t) => t.id === tab.id || (tab.requestId !== undefined && t.requestId === tab.requestId));
  if (open) return { ...s, closedTabs, activeTabId: open.id, mode: "collections" };
  let back: Tab = { ...tab, sending: false, cancelReady: false };
  if (tab.requestId !== undefined) {
    const request = s.requests.find((r) => r.id === tab.requestId);
    if (!request) {
      back = { ...back, dirty: true };
      delete back.requestId;
    } else if (!tab.dirty) {
      back = { ...back, name: request.name, draft: draftFromRequest(request) };
    }
  }
  return { ...s, closedTabs, tabs: [...s.tabs, back], activeTabId: back.id, mode: "collections" };
}

function withMode(s: State, mode: Mode): State {
  return {
    ...s,
    mode,
    revealedSecret: mode === "environments" ? s.revealedSecret : null,
    mobilePane: mode === "environments" || mode === "settings" ? "request" : "collections",
  };
}

function openTab(s: State, tab: Tab): State {
  const mode = leaveSideModes(s.mode);
  const same = tab.requestId !== undefined ? s.tabs.find((t) => t.requestId === tab.requestId) : undefined;
  if (same) return { ...s, activeTabId: same.id, mode };
  return { ...s, tabs: [...s.tabs, tab], activeTabId: tab.id, mode };
}

function withPane(s: State, pane: MobilePane | undefined): State {
  return pane === undefined || s.mobilePane === pane ? s : { ...s, mobilePane: pane };
}

function leaveSideModes(mode: Mode): Mode {
  return mode === "environments" || mode === "settings" ? "collections" : mode;
}

function appendNew<T extends WithId>(items: readonly T[], docs: readonly T[]): readonly T[] {
  const seen = new Set(items.map((d) => d.id));
  const added: T[] = [];
  for (const d of docs) {
    if (d.id === "" || seen.has(d.id)) continue;
    seen.add(d.id);
    added.push(d);
  }
  return added.length === 0 ? items : [...items, ...added];
}

/** The folder and every folder below it, to any depth. */
export function folderSubtree(folders: readonly { id: string; parentId: string | null }[], id: string): Set<string> {
  const set = new Set([id]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const f of folders) {
      if (f.parentId !== null && set.has(f.parentId) && !set.has(f.id)) {
        set.add(f.id);
        grew = true;
      }
    }
  }
  return set;
}

function renameRequest(s: State, id: string, name: string): State {
  const i = s.requests.findIndex((r) => r.id === id);
  if (i < 0 || name === "") return s;
  const requests = s.requests.slice();
  requests[i] = { ...s.requests[i]!, name, seeded: false };
  const tabs = s.tabs.map((t) => (t.requestId === id ? { ...t, name, draft: { ...t.draft, name } } : t));
  return { ...s, requests, tabs };
}

/** Open tabs of the requests follow them, so a later Save writes them where they now are. */
function placeTabs(tabs: readonly Tab[], moved: ReadonlyMap<string, RequestDocument>): Tab[] {
  return tabs.map((t) => {
    const r = t.requestId === undefined ? undefined : moved.get(t.requestId);
    if (!r) return t;
    return { ...t, draft: { ...t.draft, collectionId: r.collectionId, folderId: r.folderId, sortKey: r.sortKey } };
  });
}

function placeValid(s: State, place: Place): boolean {
  if (!s.collections.some((c) => c.id === place.collectionId)) return false;
  if (place.folderId === null) return true;
  return s.folders.some((f) => f.id === place.folderId && f.collectionId === place.collectionId);
}

function moveRequest(s: State, id: string, place: Place, sortKey: string): State {
  const i = s.requests.findIndex((r) => r.id === id);
  if (i < 0 || !placeValid(s, place)) return s;
  const old = s.requests[i]!;
  if (old.collectionId === place.collectionId && old.folderId === place.folderId && old.sortKey === sortKey) return s;
  const moved: RequestDocument = {
    ...old,
    collectionId: place.collectionId,
    folderId: place.folderId,
    sortKey,
    seeded: false,
  };
  const requests = s.requests.slice();
  requests[i] = moved;
  return { ...s, requests, tabs: placeTabs(s.tabs, new Map([[id, moved]])) };
}

function moveFolder(s: State, id: string, place: Place, sortKey: string): State {
  const i = s.folders.findIndex((f) => f.id === id);
  if (i < 0 || !placeValid(s, place)) return s;
  const subtree = folderSubtree(s.folders, id);
  if (place.folderId !== null && subtree.has(place.folderId)) return s;
  const old = s.folders[i]!;
  if (old.collectionId === place.collectionId && old.parentId === place.folderId && old.sortKey === sortKey) return s;
  const folders = s.folders.map((f) => {
    if (f.id === id) return { ...f, collectionId: place.collectionId, parentId: place.folderId, sortKey };
    return subtree.has(f.id) && f.collectionId !== place.collectionId ? { ...f, collectionId: place.collectionId } : f;
  });
  if (old.collectionId === place.collectionId) return { ...s, folders };
  // Into another collection: everything inside goes along.
  const moved = new Map<string, RequestDocument>();
  const requests = s.requests.map((r) => {
    if (r.folderId === null || !subtree.has(r.folderId)) return r;
    const next = { ...r, collectionId: place.collectionId, seeded: false };
    moved.set(r.id, next);
    return next;
  });
  return { ...s, folders, requests, tabs: placeTabs(s.tabs, moved) };
}

export function reduce(s: State, a: Action): State {
  switch (a.type) {
    case "guest-enter":
      return {
        ...s,
        guest: true,
        samplesSeeded: a.samplesSeeded,
        workspaceId: GUEST_WORKSPACE_ID,
        workspaces: [{ id: GUEST_WORKSPACE_ID, name: GUEST_WORKSPACE_NAME }],
        userId: "",
        loading: false,
      };
    case "hydrate": {
      const { collections, folders, requests, environments, history } = a.catalog;
      const environmentId = environments.some((e) => e.id === s.environmentId)
        ? s.environmentId
        : firstEnvironmentOf(environments, s.workspaceId);
      return { ...s, collections, folders, requests, environments, history, environmentId, loading: false };
    }
    case "restore-tabs": {
      const environmentId = s.environments.some((e) => e.id === a.environmentId) ? a.environmentId : s.environmentId;
      return { ...s, tabs: a.tabs, activeTabId: a.activeTabId, environmentId };
    }
    case "mode":
      return withMode(s, a.mode);
    case "environment":
      return { ...s, environmentId: a.environmentId, revealedSecret: null };
    case "panel":
      return s.panelOpen === a.open ? s : { ...s, panelOpen: a.open };
    case "mobile":
      return s.mobilePane === a.pane ? s : { ...s, mobilePane: a.pane };
    case "toggle-collapsed":
      return {
        ...s,
        collapsed: s.collapsed.includes(a.id) ? s.collapsed.filter((id) => id !== a.id) : [...s.collapsed, a.id],
      };
    case "collection-upsert":
      return { ...s, collections: upsert(s.collections, a.collection, a.replaceId) };
    case "collection-remove": {
      const ids = new Set(s.requests.filter((r) => r.collectionId === a.id).map((r) => r.id));
      const next = removeRequests(s, ids);
      return {
        ...next,
        collections: next.collections.filter((c) => c.id !== a.id),
        folders: next.folders.filter((f) => f.collectionId !== a.id),
      };
    }
    case "folder-upsert":
      return { ...s, folders: upsert(s.folders, a.folder, a.replaceId) };
    case "folder-remove": {
      const set = folderSubtree(s.folders, a.id);
      const ids = new Set(s.requests.filter((r) => r.folderId !== null && set.has(r.folderId)).map((r) => r.id));
      const next = removeRequests(s, ids);
      return { ...next, folders: next.folders.filter((f) => !set.has(f.id)) };
    }
    case "request-upsert":
      return { ...s, requests: upsert(s.requests, a.request) };
    case "catalogue-add":
      return {
        ...s,
        collections: a.collections.reduce((list, c) => upsert(list, c), s.collections),
        folders: a.folders.reduce((list, f) => upsert(list, f), s.folders),
        requests: a.requests.reduce((list, r) => upsert(list, r), s.requests),
      };
    case "request-remove":
      return removeRequests(s, new Set([a.id]));
    case "request-rename":
      return renameRequest(s, a.id, a.name);
    case "move":
      return a.kind === "request" ? moveRequest(s, a.id, a.place, a.sortKey) : moveFolder(s, a.id, a.place, a.sortKey);
    case "request-deprecated": {
      const requests =
        a.requestId === null
          ? s.requests
          : s.requests.map((r) => (r.id === a.requestId ? { ...r, deprecated: a.deprecated } : r));
      return patchTab({ ...s, requests }, a.tabId, (t) => ({ ...t, draft: { ...t.draft, deprecated: a.deprecated } }));
    }
    case "environment-upsert": {
      const next = { ...s, environments: upsert(s.environments, a.environment, a.replaceId) };
      return a.select ? { ...next, environmentId: a.environment.id, revealedSecret: null } : next;
    }
    case "environment-remove": {
      const environments = s.environments.filter((e) => e.id !== a.id);
      const environmentId =
        s.environmentId === a.id ? firstEnvironmentOf(environments, s.workspaceId) : s.environmentId;
      return { ...s, environments, environmentId };
    }
    case "env-variables":
      return {
        ...s,
        environments: s.environments.map((e) =>
          e.id === a.environmentId ? { ...e, variables: a.variables, seeded: false } : e,
        ),
      };
    case "history-remove": {
      const ids = new Set(a.ids);
      return { ...s, history: s.history.filter((h) => !ids.has(h.id)) };
    }
    case "open-tab":
      return withPane(openTab(s, a.tab), a.pane);
    case "new-request":
      return withPane(withMode(openTab(s, a.tab), "collections"), "request");
    case "focus-tab":
      return s.activeTabId === a.tabId ? s : { ...s, activeTabId: a.tabId };
    case "close-tabs":
      return closeTabs(s, a.tabIds);
    case "reopen-tabs":
      return a.tabs.reduce(reopenTab, s);
    case "duplicate-tab": {
      const i = s.tabs.findIndex((t) => t.id === a.after);
      const tabs = s.tabs.slice();
      tabs.splice(i < 0 ? 0 : i + 1, 0, a.tab);
      return { ...s, tabs, activeTabId: a.tab.id };
    }
    case "patch-draft": {
      const tab = s.tabs.find((t) => t.id === a.tabId);
      if (!tab) return s;
      let next = patchTab(s, a.tabId, (t) => ({
        ...t,
        dirty: true,
        draft: { ...t.draft, ...a.patch },
        name: typeof a.patch.name === "string" ? a.patch.name : t.name,
      }));
      if (tab.requestId !== undefined) {
        const i = s.requests.findIndex((r) => r.id === tab.requestId);
        if (i >= 0 && s.requests[i]!.seeded === true) {
          const requests = s.requests.slice();
          requests[i] = { ...s.requests[i]!, seeded: false };
          next = { ...next, requests };
        }
      }
      return next;
    }
    case "replace-draft": {
      const tab = s.tabs.find((t) => t.id === a.tabId);
      if (!tab) return s;
      let next = patchTab(s, a.tabId, (t) => ({ ...t, draft: a.draft, name: a.name, dirty: a.dirty }));
      if (tab.requestId !== undefined && a.seeded !== undefined) {
        const seeded = a.seeded;
        next = { ...next, requests: next.requests.map((r) => (r.id === tab.requestId ? { ...r, seeded } : r)) };
      }
      return next;
    }
    case "saved": {
      const next = { ...s, requests: upsert(s.requests, a.request) };
      return patchTab(next, a.tabId, (t) => ({
        ...t,
        dirty: false,
        requestId: a.request.id,
        name: a.request.name,
        draft: a.draft ?? { ...t.draft, name: a.request.name },
      }));
    }
    case "send-start":
      return patchTab(s, a.tabId, (t) => ({
        ...t,
        sending: true,
        cancelReady: false,
        error: null,
        sentAt: a.at ?? Date.now(),
        cancelled: false,
      }));
    case "cancel-ready": {
      const tab = s.tabs.find((t) => t.id === a.tabId);
      if (!tab || !tab.sending || tab.cancelReady) return s;
      return patchTab(s, a.tabId, (t) => ({ ...t, cancelReady: true }));
    }
    case "send-ok":
    case "send-fail": {
      const history = a.entry ? [a.entry, ...s.history].slice(0, HISTORY_LIMIT) : s.history;
      const response = a.type === "send-ok" ? a.response : null;
      const error = a.type === "send-fail" ? a.error : null;
      // A response brings the narrow layout to the response pane.
      const shown = a.type === "send-ok" ? withPane(s, "response") : s;
      return patchTab({ ...shown, history }, a.tabId, (t) => ({
        ...t,
        sending: false,
        cancelReady: false,
        response,
        error,
        historyMeta: null,
        cancelled: false,
      }));
    }
    case "send-idle":
      return patchTab(s, a.tabId, (t) => ({ ...t, sending: false, cancelReady: false, cancelled: true }));
    case "reveal":
      return s.revealedSecret === a.key ? s : { ...s, revealedSecret: a.key };
    case "palette":
      return { ...s, paletteOpen: a.open };
    case "shortcuts":
      return { ...s, shortcutsOpen: a.open };
    case "import":
      return { ...s, importOpen: a.open };
    case "last-save":
      return s.lastSave === a.result ? s : { ...s, lastSave: a.result };
    case "import-apply":
      return {
        ...s,
        mode: "collections",
        collections: appendNew(s.collections, a.collections) as State["collections"],
        folders: appendNew(s.folders, a.folders) as State["folders"],
        requests: appendNew(s.requests, a.requests) as State["requests"],
        environments: appendNew(s.environments, a.environments) as State["environments"],
      };
    default:
      // An action of any other type leaves the state unchanged.
      return s;
  }
}

// The send lifecycle: one run per tab, Cancel once it is ready, history on
// success, and "Send and download" handing the response over when it lands.
import { isCancelled } from "../native";
import { looksLikeCurl, makeHistoryEntry, sendDraft, snapshotOf, tabErrorOf } from "../send";
import { activeEnvironment, activeTab, type ResponseRecord, type Tab } from "../state";
import type { Container } from "./container";

export const CANCEL_READY_MS = 300;

export type DownloadHandler = (response: ResponseRecord, tab: Tab) => void;

export interface Sending {
  send(): void;
  cancel(): void;
  sendAndDownload(): void;
  /** Ends the tab's running send as a cancellation. */
  abort(tabId: string): void;
  setDownloadHandler(handler: DownloadHandler | null): void;
}

interface Run {
  controller: AbortController;
  timer: ReturnType<typeof setTimeout> | undefined;
}

export function createSending(c: Container): Sending {
  const runs = new Map<string, Run>();
  let downloadHandler: DownloadHandler | null = null;
  let download: { tabId: string; before: ResponseRecord | null } | null = null;

  function abort(tabId: string) {
    const run = runs.get(tabId);
    if (!run) return;
    run.controller.abort();
    if (run.timer !== undefined) clearTimeout(run.timer);
  }

  c.onChange((prev, next) => {
    if (runs.size === 0 || prev.tabs === next.tabs) return;
    // However a tab went (a removed collection, folder or request closes
    // its tabs too), its running send ends as a cancellation.
    const open = new Set(next.tabs.map((t) => t.id));
    for (const tabId of runs.keys()) if (!open.has(tabId)) abort(tabId);
  });

  function checkDownload() {
    if (!download) return;
    const tab = activeTab(c.getState());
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
  c.afterNotify(checkDownload);

  function finishRun(tabId: string) {
    const run = runs.get(tabId);
    if (run?.timer !== undefined) clearTimeout(run.timer);
    runs.delete(tabId);
  }

  async function runSend(tab: Tab) {
    const tabId = tab.id;
    runs.get(tabId)?.controller.abort();
    const run: Run = { controller: new AbortController(), timer: undefined };
    runs.set(tabId, run);
    c.dispatch({ type: "send-start", tabId, at: c.now() });
    run.timer = setTimeout(() => c.dispatch({ type: "cancel-ready", tabId }), CANCEL_READY_MS);
    const snapshot = snapshotOf(tab.draft);
    const requestId = tab.requestId;
    const s = c.getState();
    const collection = s.collections.find((x) => x.id === tab.draft.collectionId) ?? null;
    // A run that a newer send of the same tab replaced reports nothing: its
    // outcome would land on the newer send (a tab closed and brought back at
    // once keeps its id).
    const current = () => runs.get(tabId) === run;
    try {
      const response = await sendDraft(tab.draft, activeEnvironment(s), collection, run.controller.signal);
      if (!current()) return;
      const entry = makeHistoryEntry(snapshot, response, requestId, new Date(c.now()));
      c.dispatch({ type: "send-ok", tabId, response, entry });
    } catch (e) {
      if (!current()) return;
      if (isCancelled(e)) c.dispatch({ type: "send-idle", tabId });
      else c.dispatch({ type: "send-fail", tabId, error: tabErrorOf(e) });
    } finally {
      if (current()) finishRun(tabId);
      else if (run.timer !== undefined) clearTimeout(run.timer);
    }
  }

  const sending: Sending = {
    send() {
      download = null;
      const tab = activeTab(c.getState());
      if (!tab || tab.sending || looksLikeCurl(tab.draft.url)) return;
      void runSend(tab);
    },
    cancel() {
      const tab = activeTab(c.getState());
      if (!tab || !tab.sending || !tab.cancelReady) return;
      runs.get(tab.id)?.controller.abort();
    },
    sendAndDownload() {
      const tab = activeTab(c.getState());
      if (!tab || tab.sending) return;
      const remembered = { tabId: tab.id, before: tab.response };
      sending.send();
      if (activeTab(c.getState())?.sending) download = remembered;
      checkDownload();
    },
    abort,
    setDownloadHandler(handler) {
      downloadHandler = handler;
    },
  };
  return sending;
}

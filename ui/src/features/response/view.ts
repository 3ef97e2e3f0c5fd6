// What the response pane and the status bar summary show of the active tab.
// They select only this, so typing in the editor (a new draft, a new tab
// record) does not render them again.
import { activeTab, type State, type Tab } from "../../core";

export type ResponseView = Pick<Tab, "error" | "sending" | "response" | "historyMeta" | "sentAt" | "cancelled">;

export function responseView(s: State): ResponseView | null {
  const tab = activeTab(s);
  if (!tab) return null;
  return {
    error: tab.error,
    sending: tab.sending,
    response: tab.response,
    historyMeta: tab.historyMeta,
    sentAt: tab.sentAt,
    cancelled: tab.cancelled,
  };
}

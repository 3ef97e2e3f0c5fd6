// Replaces the active tab's draft with a pasted cURL command, with Undo.
import { activeTab, copyDraft, type Store } from "../../core";
import { toast } from "../../ui";
import { curlNotice, curlToDraft } from "./draft";
import { parseCurl, parseFailed } from "./parse";

export function importCurl(store: Store, command: string): void {
  const s = store.getState();
  const tab = activeTab(s);
  if (!tab) return;
  const parsed = parseCurl(command);
  if (!parsed.ok) {
    toast.error(parseFailed);
    return;
  }
  const kept = {
    draft: copyDraft(tab.draft),
    name: tab.name,
    dirty: tab.dirty,
    seeded: tab.requestId !== undefined ? s.requests.find((r) => r.id === tab.requestId)?.seeded : undefined,
  };
  store.dispatch({
    type: "patch-draft",
    tabId: tab.id,
    patch: curlToDraft(parsed),
  });
  const description = curlNotice(parsed);
  toast.success("Imported from cURL", {
    ...(description ? { description } : {}),
    action: {
      label: "Undo",
      onClick: () =>
        store.dispatch({
          type: "replace-draft",
          tabId: tab.id,
          draft: kept.draft,
          name: kept.name,
          dirty: kept.dirty,
          ...(kept.seeded !== undefined ? { seeded: kept.seeded } : {}),
        }),
    },
  });
}

// Replaces the active tab's draft with a pasted cURL command, with Undo.
import { activeTab, bodyRows, copyDraft, isFormMode, withRows, type RequestAuth, type RequestBody, type Store } from "../../core";
import { toast } from "sonner";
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
  let body: RequestBody = { mode: parsed.body.mode, content: parsed.body.content };
  if (isFormMode(body.mode)) body = withRows(body, bodyRows(body));
  const auth: RequestAuth =
    parsed.auth.type === "bearer"
      ? { type: "bearer", token: parsed.auth.token, hasValue: true, secretEdit: "set", secretOriginal: null }
      : parsed.auth.type === "basic"
        ? { type: "basic", username: parsed.auth.username, password: parsed.auth.password, hasValue: true, secretEdit: "set", secretOriginal: null }
        : { type: "none" };
  store.dispatch({
    type: "patch-draft",
    tabId: tab.id,
    patch: {
      method: parsed.method,
      url: parsed.url,
      params: parsed.params.map((r) => ({ ...r })),
      headers: parsed.headers.map((r) => ({ ...r })),
      body,
      auth,
    },
  });
  const description = [parsed.ignored.length > 0 ? `Ignored: ${parsed.ignored.join(", ")}` : "", parsed.warnings.join(". ")].filter((p) => p !== "").join(". ");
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

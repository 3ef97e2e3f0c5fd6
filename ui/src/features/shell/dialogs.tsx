// Name, confirmation and new-item dialogs. Any screen opens one through openDialog;
// the dialogs themselves (dialogScreens.tsx) load the first time one is opened.
import { lazy, Suspense, useState, useSyncExternalStore } from "react";
import { activeTab, type ItemKind, type State, type Store } from "../../core";

export type DialogShown =
  | {
      kind: "name";
      title: string;
      initial?: string;
      button: "Create" | "Rename" | "Use";
      onSubmit: (name: string) => void;
      /** the field's label ("Name" unless told) */
      label?: string;
      /** why the text cannot be used, or null when it can */
      check?: (name: string) => string | null;
    }
  | { kind: "confirm"; title: string; text: string; onConfirm: () => void; button?: string }
  | { kind: "new-item" }
  | { kind: "choose-collection" }
  | { kind: "collection-variables"; collectionId: string }
  | { kind: "save-request" }
  | { kind: "move-to"; itemKind: ItemKind; id: string; name: string };

let current: DialogShown | null = null;
// Each opening counts, so two name dialogs with one title do not share a field.
let opened = 0;
export const openings = () => opened;
const listeners = new Set<() => void>();

export function openDialog(shown: DialogShown): void {
  current = shown;
  opened++;
  for (const l of listeners) l();
}

export function closeDialog(): void {
  current = null;
  for (const l of listeners) l();
}

export function useDialog(): DialogShown | null {
  useSyncExternalStore(
    (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    () => opened,
  );
  return useSyncExternalStore(
    (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    () => current,
  );
}

export function confirmDelete(name: string, onConfirm: () => void, text = "This cannot be undone."): void {
  openDialog({ kind: "confirm", title: `Delete ${name}?`, text, onConfirm });
}

export function askName(
  title: string,
  button: "Create" | "Rename",
  onSubmit: (name: string) => void,
  initial = "",
): void {
  openDialog({ kind: "name", title, button, onSubmit, initial });
}

// The characters an HTTP method (a token) is made of.
const methodToken = /^[!#$%&'*+\-.^_`|~0-9A-Za-z]+$/;

/** "Custom…" in the method select: any method the send accepts. */
export function askCustomMethod(initial: string, onSubmit: (method: string) => void): void {
  openDialog({
    kind: "name",
    title: "Custom method",
    label: "Method",
    button: "Use",
    initial,
    onSubmit,
    check: (m) =>
      methodToken.test(m) ? null : "A method is letters, digits and ! # $ % & ' * + - . ^ _ ` | ~, without spaces.",
  });
}

/** Save: a request never saved asks for its name and place first; later saves stay silent. */
export function saveActive(store: Pick<Store, "getState" | "save">): void {
  const tab = activeTab(store.getState());
  if (!tab) return;
  if (
    tab.requestId === undefined &&
    store.getState().collections.some((c) => c.workspaceId === store.getState().workspaceId)
  )
    openDialog({ kind: "save-request" });
  else store.save();
}

export function renameTabDialog(store: Pick<Store, "getState" | "renameTab">, tabId: string): void {
  const tab = store.getState().tabs.find((t) => t.id === tabId);
  if (tab) askName("Rename request", "Rename", (n) => store.renameTab(tabId, n), tab.name);
}

/** "Folder": straight to the name dialog when the active tab's request sits in a collection of this workspace. */
export function startNewFolder(
  s: State,
  createFolder: (collectionId: string, parentId: string | null, name: string) => void,
) {
  const tab = activeTab(s);
  const collectionId = tab?.draft.collectionId ?? "";
  const own = s.collections.find((c) => c.id === collectionId && c.workspaceId === s.workspaceId);
  if (own) askName("New folder", "Create", (name) => createFolder(own.id, null, name));
  else openDialog({ kind: "choose-collection" });
}

/** The collection made on the way to a folder: the folder's name dialog follows at once. */
export function newCollectionThenFolder(
  store: Pick<Store, "getState" | "createCollection" | "createFolder">,
  name: string,
): void {
  const before = new Set(store.getState().collections.map((c) => c.id));
  store.createCollection(name);
  const made = store.getState().collections.find((c) => !before.has(c.id));
  if (made) askName("New folder", "Create", (n) => store.createFolder(made.id, null, n));
}

const Screens = lazy(() => import("./dialogScreens").then((m) => ({ default: m.DialogScreens })));

export function DialogHost() {
  const shown = useDialog();
  // Loaded with the first dialog, then kept: later ones open at once.
  const [wanted, setWanted] = useState(false);
  if (shown && !wanted) setWanted(true);
  if (!wanted) return null;
  return (
    <Suspense fallback={null}>
      <Screens />
    </Suspense>
  );
}

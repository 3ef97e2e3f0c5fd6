// Name, confirmation and new-item dialogs. Any screen opens one through openDialog.
import { useEffect, useRef, useState, useSyncExternalStore, type KeyboardEvent } from "react";
import { Dialog } from "radix-ui";
import { Box, FileText, FolderPlus, Layers } from "lucide-react";
import clsx from "clsx";
import { activeTab, trimSpace, type State, type Store } from "../../core";
import { useStore } from "../../store-react";
import { Button, ConfirmDialog, TextInput, dialogContent, dialogOverlay, focusRing } from "../../ui";
import { sortedCollections } from "./tree";
import { CollectionVariablesDialog } from "../variables";

export type DialogShown =
  | { kind: "name"; title: string; initial?: string; button: "Create" | "Rename"; onSubmit: (name: string) => void }
  | { kind: "confirm"; title: string; text: string; onConfirm: () => void; button?: string }
  | { kind: "new-item" }
  | { kind: "choose-collection" }
  | { kind: "collection-variables"; collectionId: string };

let current: DialogShown | null = null;
// Each opening counts, so two name dialogs with one title do not share a field.
let opened = 0;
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

function useDialog(): DialogShown | null {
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

export function askName(title: string, button: "Create" | "Rename", onSubmit: (name: string) => void, initial = ""): void {
  openDialog({ kind: "name", title, button, onSubmit, initial });
}

function NameDialog({ shown }: { shown: Extract<DialogShown, { kind: "name" }> }) {
  const [name, setName] = useState(shown.initial ?? "");
  return (
    <Dialog.Root open onOpenChange={(o) => !o && closeDialog()}>
      <Dialog.Portal>
        <Dialog.Overlay className={dialogOverlay} />
        <Dialog.Content className={dialogContent} aria-describedby={undefined}>
          <Dialog.Title className="text-base font-semibold">{shown.title}</Dialog.Title>
          <form
            className="mt-4"
            onSubmit={(e) => {
              e.preventDefault();
              const trimmed = trimSpace(name);
              if (trimmed === "") return;
              closeDialog();
              shown.onSubmit(trimmed);
            }}
          >
            <label className="block text-sm font-medium text-slate-700 dark:text-slate-300" htmlFor="name-dialog-field">
              Name
            </label>
            <TextInput id="name-dialog-field" className="mt-1.5" autoFocus value={name} onChange={(e) => setName(e.target.value)} />
            <div className="mt-5 flex justify-end gap-2">
              <Dialog.Close asChild>
                <Button>Cancel</Button>
              </Dialog.Close>
              <Button type="submit" variant="primary">
                {shown.button}
              </Button>
            </div>
          </form>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

function Confirm({ shown }: { shown: Extract<DialogShown, { kind: "confirm" }> }) {
  return (
    <ConfirmDialog
      open
      onOpenChange={(o) => !o && closeDialog()}
      title={shown.title}
      text={shown.text}
      button={shown.button ?? "Delete"}
      onConfirm={() => shown.onConfirm()}
    />
  );
}

const choices = [
  { name: "Request", icon: FileText, text: "Send an HTTP request, such as GET or POST, and read the response." },
  { name: "Collection", icon: Box, text: "Keep related requests together, with variables they share." },
  { name: "Folder", icon: FolderPlus, text: "Group requests inside a collection." },
  { name: "Environment", icon: Layers, text: "Switch values such as the address or a key, for example between local and live." },
] as const;

/** "Folder": straight to the name dialog when the active tab's request sits in a collection of this workspace. */
export function startNewFolder(s: State, createFolder: (collectionId: string, parentId: string | null, name: string) => void) {
  const tab = activeTab(s);
  const collectionId = tab?.draft.collectionId ?? "";
  const own = s.collections.find((c) => c.id === collectionId && c.workspaceId === s.workspaceId);
  if (own) askName("New folder", "Create", (name) => createFolder(own.id, null, name));
  else openDialog({ kind: "choose-collection" });
}

function NewItemDialog() {
  const store = useStore();
  const [focus, setFocus] = useState(0);
  const buttons = useRef<(HTMLButtonElement | null)[]>([]);
  useEffect(() => buttons.current[0]?.focus(), []);
  const choose = (name: (typeof choices)[number]["name"]) => {
    closeDialog();
    if (name === "Request") store.newRequest();
    else if (name === "Collection") askName("New collection", "Create", (n) => store.createCollection(n));
    else if (name === "Environment") askName("New environment", "Create", (n) => store.createEnvironment(n));
    else startNewFolder(store.getState(), store.createFolder);
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key !== "ArrowLeft" && e.key !== "ArrowRight") return;
    e.preventDefault();
    const next = (focus + (e.key === "ArrowRight" ? 1 : choices.length - 1)) % choices.length;
    setFocus(next);
    buttons.current[next]?.focus();
  };
  return (
    <Dialog.Root open onOpenChange={(o) => !o && closeDialog()}>
      <Dialog.Portal>
        <Dialog.Overlay className={dialogOverlay} />
        <Dialog.Content className={clsx(dialogContent, "w-[min(94vw,40rem)]")} aria-describedby="new-item-text">
          <Dialog.Title className="text-base font-semibold">Create new</Dialog.Title>
          <div className="mt-4 grid grid-cols-2 gap-2 sm:grid-cols-4" onKeyDown={onKey}>
            {choices.map((c, i) => (
              <button
                key={c.name}
                ref={(el) => {
                  buttons.current[i] = el;
                }}
                type="button"
                onMouseEnter={() => setFocus(i)}
                onFocus={() => setFocus(i)}
                onClick={() => choose(c.name)}
                className={clsx(
                  "flex flex-col items-center gap-2 rounded-lg border px-3 py-4 text-sm font-medium transition-colors",
                  focus === i
                    ? "border-indigo-500 bg-indigo-50 text-indigo-700 dark:border-indigo-400 dark:bg-indigo-500/15 dark:text-indigo-200"
                    : "border-slate-200 text-slate-700 dark:border-slate-700 dark:text-slate-200",
                  focusRing,
                )}
              >
                <c.icon size={20} />
                {c.name}
              </button>
            ))}
          </div>
          <p id="new-item-text" className="mt-4 min-h-10 text-sm text-slate-600 dark:text-slate-300">
            {choices[focus]?.text}
          </p>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

/** The collection made on the way to a folder: the folder's name dialog follows at once. */
export function newCollectionThenFolder(store: Pick<Store, "getState" | "createCollection" | "createFolder">, name: string): void {
  const before = new Set(store.getState().collections.map((c) => c.id));
  store.createCollection(name);
  const made = store.getState().collections.find((c) => !before.has(c.id));
  if (made) askName("New folder", "Create", (n) => store.createFolder(made.id, null, n));
}

function ChooseCollectionDialog() {
  const store = useStore();
  const collections = useStore((s) => sortedCollections(s));
  return (
    <Dialog.Root open onOpenChange={(o) => !o && closeDialog()}>
      <Dialog.Portal>
        <Dialog.Overlay className={dialogOverlay} />
        <Dialog.Content className={dialogContent} aria-describedby="choose-collection-text">
          <Dialog.Title className="text-base font-semibold">New folder</Dialog.Title>
          {collections.length === 0 ? (
            <>
              <p id="choose-collection-text" className="mt-2 text-sm text-slate-600 dark:text-slate-300">
                Create a collection first, then add a folder to it.
              </p>
              <div className="mt-5 flex justify-end">
                <Button variant="primary" onClick={() => askName("New collection", "Create", (n) => newCollectionThenFolder(store, n))}>
                  New collection
                </Button>
              </div>
            </>
          ) : (
            <>
              <p id="choose-collection-text" className="mt-2 text-sm text-slate-600 dark:text-slate-300">
                Choose the collection for the new folder.
              </p>
              <ul className="mt-3 max-h-72 overflow-auto">
                {collections.map((c) => (
                  <li key={c.id}>
                    <button
                      type="button"
                      className={clsx("flex h-9 w-full items-center gap-2 rounded-md px-2 text-left text-sm hover:bg-slate-100 dark:hover:bg-slate-800", focusRing)}
                      onClick={() => askName("New folder", "Create", (n) => store.createFolder(c.id, null, n))}
                    >
                      <Box size={15} className="text-slate-500 dark:text-slate-400" />
                      <span className="truncate">{c.name}</span>
                    </button>
                  </li>
                ))}
              </ul>
            </>
          )}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

export function DialogHost() {
  const shown = useDialog();
  if (!shown) return null;
  switch (shown.kind) {
    case "name":
      return <NameDialog key={opened} shown={shown} />;
    case "confirm":
      return <Confirm shown={shown} />;
    case "new-item":
      return <NewItemDialog />;
    case "choose-collection":
      return <ChooseCollectionDialog />;
    case "collection-variables":
      return <CollectionVariablesDialog collectionId={shown.collectionId} onClose={closeDialog} />;
  }
}

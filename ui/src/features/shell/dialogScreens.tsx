// The dialogs opened through openDialog (dialogs.tsx), loaded with the first one.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { Dialog } from "radix-ui";
import { Box, FileText, FolderPlus, Layers } from "lucide-react";
import clsx from "clsx";
import { activeTab, folderSubtree, trimSpace, type Place, type State } from "../../core";
import { useStore } from "../../store-react";
import { Button, ConfirmDialog, TextInput, dialogContent, dialogOverlay, focusRing } from "../../ui";
import { sortedCollections } from "./tree";
import { CollectionVariablesDialog } from "../variables";
import {
  askName,
  closeDialog,
  newCollectionThenFolder,
  openings,
  startNewFolder,
  useDialog,
  type DialogShown,
} from "./dialogs";

function NameDialog({ shown }: { shown: Extract<DialogShown, { kind: "name" }> }) {
  const [name, setName] = useState(shown.initial ?? "");
  const [problem, setProblem] = useState<string | null>(null);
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
              const why = shown.check?.(trimmed) ?? null;
              setProblem(why);
              if (why !== null) return;
              closeDialog();
              shown.onSubmit(trimmed);
            }}
          >
            <label className="block text-sm font-medium text-slate-700 dark:text-slate-300" htmlFor="name-dialog-field">
              {shown.label ?? "Name"}
            </label>
            <TextInput
              id="name-dialog-field"
              className="mt-1.5"
              autoFocus
              aria-invalid={problem !== null}
              aria-describedby={problem !== null ? "name-dialog-problem" : undefined}
              onFocus={(e) => e.currentTarget.select()}
              value={name}
              onChange={(e) => setName(e.target.value)}
            />
            {problem !== null && (
              <p id="name-dialog-problem" role="alert" className="mt-1.5 text-sm text-red-700 dark:text-red-300">
                {problem}
              </p>
            )}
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
  {
    name: "Environment",
    icon: Layers,
    text: "Switch values such as the address or a key, for example between local and live.",
  },
] as const;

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
                <Button
                  variant="primary"
                  onClick={() => askName("New collection", "Create", (n) => newCollectionThenFolder(store, n))}
                >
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
                      className={clsx(
                        "flex h-9 w-full items-center gap-2 rounded-md px-2 text-left text-sm hover:bg-slate-100 dark:hover:bg-slate-800",
                        focusRing,
                      )}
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

interface PlaceChoice extends Place {
  key: string;
  name: string;
  level: number;
}

/** Every collection of the workspace and its folders, in tree order. */
function placeChoices(s: State, leaveOut?: ReadonlySet<string>): PlaceChoice[] {
  const out: PlaceChoice[] = [];
  const byParent = new Map<string, State["folders"]>();
  for (const f of s.folders) {
    const k = `${f.collectionId}/${f.parentId ?? ""}`;
    byParent.set(k, [...(byParent.get(k) ?? []), f]);
  }
  const walk = (collectionId: string, parent: string, level: number) => {
    const list = [...(byParent.get(`${collectionId}/${parent}`) ?? [])].sort((a, b) =>
      a.sortKey < b.sortKey ? -1 : a.sortKey > b.sortKey ? 1 : 0,
    );
    for (const f of list) {
      if (leaveOut?.has(f.id) || out.some((o) => o.folderId === f.id)) continue;
      out.push({ key: f.id, collectionId, folderId: f.id, name: f.name, level });
      walk(collectionId, f.id, level + 1);
    }
  };
  for (const c of sortedCollections(s)) {
    out.push({ key: c.id, collectionId: c.id, folderId: null, name: c.name, level: 0 });
    walk(c.id, "", 1);
  }
  return out;
}

function PlaceList({
  choices,
  chosen,
  onChoose,
  label,
}: {
  choices: PlaceChoice[];
  chosen: string;
  onChoose: (c: PlaceChoice) => void;
  label: string;
}) {
  return (
    <ul
      role="listbox"
      aria-label={label}
      className="mt-1.5 max-h-60 overflow-auto rounded-md border border-slate-200 p-1 dark:border-slate-700"
    >
      {choices.map((c) => (
        <li key={c.key} role="option" aria-selected={c.key === chosen}>
          <button
            type="button"
            onClick={() => onChoose(c)}
            className={clsx(
              "flex h-8 w-full items-center gap-2 rounded-md pr-2 text-left text-sm",
              c.key === chosen
                ? "bg-indigo-50 text-indigo-900 dark:bg-indigo-500/15 dark:text-indigo-100"
                : "hover:bg-slate-100 dark:hover:bg-slate-800",
              focusRing,
            )}
            style={{ paddingLeft: 8 + 14 * c.level }}
          >
            {c.folderId === null ? (
              <Box size={15} className="shrink-0 text-slate-500 dark:text-slate-400" />
            ) : (
              <FolderPlus size={15} className="shrink-0 text-slate-500 dark:text-slate-400" />
            )}
            <span className="truncate">{c.name}</span>
          </button>
        </li>
      ))}
    </ul>
  );
}

function SaveRequestDialog() {
  const store = useStore();
  const [initial] = useState(() => {
    const s = store.getState();
    const tab = activeTab(s);
    const choices = placeChoices(s);
    const own = choices.find(
      (c) => c.collectionId === tab?.draft.collectionId && c.folderId === (tab?.draft.folderId ?? null),
    );
    return { name: tab?.draft.name ?? "Untitled", choices, chosen: (own ?? choices[0])?.key ?? "" };
  });
  const [name, setName] = useState(initial.name);
  const [chosen, setChosen] = useState(initial.chosen);
  const place = initial.choices.find((c) => c.key === chosen);
  return (
    <Dialog.Root open onOpenChange={(o) => !o && closeDialog()}>
      <Dialog.Portal>
        <Dialog.Overlay className={dialogOverlay} />
        <Dialog.Content className={dialogContent} aria-describedby={undefined}>
          <Dialog.Title className="text-base font-semibold">Save request</Dialog.Title>
          <form
            className="mt-4"
            onSubmit={(e) => {
              e.preventDefault();
              if (trimSpace(name) === "" || !place) return;
              closeDialog();
              store.saveAs(trimSpace(name), { collectionId: place.collectionId, folderId: place.folderId });
            }}
          >
            <label className="block text-sm font-medium text-slate-700 dark:text-slate-300" htmlFor="save-request-name">
              Name
            </label>
            <TextInput
              id="save-request-name"
              className="mt-1.5"
              autoFocus
              onFocus={(e) => e.currentTarget.select()}
              value={name}
              onChange={(e) => setName(e.target.value)}
            />
            <p className="mt-4 text-sm font-medium text-slate-700 dark:text-slate-300">Save to</p>
            <PlaceList label="Save to" choices={initial.choices} chosen={chosen} onChoose={(c) => setChosen(c.key)} />
            <div className="mt-5 flex justify-end gap-2">
              <Dialog.Close asChild>
                <Button>Cancel</Button>
              </Dialog.Close>
              <Button type="submit" variant="primary" disabled={trimSpace(name) === "" || !place}>
                Save
              </Button>
            </div>
          </form>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

function MoveToDialog({ shown }: { shown: Extract<DialogShown, { kind: "move-to" }> }) {
  const store = useStore();
  const [choices] = useState(() => {
    const s = store.getState();
    return placeChoices(s, shown.itemKind === "folder" ? folderSubtree(s.folders, shown.id) : undefined);
  });
  const [chosen, setChosen] = useState(choices[0]?.key ?? "");
  const place = choices.find((c) => c.key === chosen);
  return (
    <Dialog.Root open onOpenChange={(o) => !o && closeDialog()}>
      <Dialog.Portal>
        <Dialog.Overlay className={dialogOverlay} />
        <Dialog.Content className={dialogContent} aria-describedby="move-to-text">
          <Dialog.Title className="text-base font-semibold">Move {shown.name}</Dialog.Title>
          <p id="move-to-text" className="mt-2 text-sm text-slate-600 dark:text-slate-300">
            Choose where it goes; it is placed at the end.
          </p>
          <PlaceList label="Move to" choices={choices} chosen={chosen} onChoose={(c) => setChosen(c.key)} />
          <div className="mt-5 flex justify-end gap-2">
            <Button onClick={closeDialog}>Cancel</Button>
            <Button
              variant="primary"
              disabled={!place}
              onClick={() => {
                closeDialog();
                if (place)
                  store.move(shown.itemKind, shown.id, { collectionId: place.collectionId, folderId: place.folderId });
              }}
            >
              Move
            </Button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

export function DialogScreens() {
  const shown = useDialog();
  if (!shown) return null;
  switch (shown.kind) {
    case "name":
      return <NameDialog key={openings()} shown={shown} />;
    case "confirm":
      return <Confirm shown={shown} />;
    case "new-item":
      return <NewItemDialog />;
    case "choose-collection":
      return <ChooseCollectionDialog />;
    case "collection-variables":
      return <CollectionVariablesDialog collectionId={shown.collectionId} onClose={closeDialog} />;
    case "save-request":
      return <SaveRequestDialog key={openings()} />;
    case "move-to":
      return <MoveToDialog key={openings()} shown={shown} />;
  }
}

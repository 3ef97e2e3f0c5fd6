// The command palette: actions and every request of the workspace, fuzzy matched.
import { useRef } from "react";
import { Command } from "cmdk";
import { Dialog } from "radix-ui";
import { Box, FileText, Folder, Upload } from "lucide-react";
import { placeNames, type Store } from "../../core";
import { useStore } from "../../store-react";
import { MethodBadge, dialogOverlay } from "../../ui";
import { canImportCollections } from "./layers";
import { focusInTree } from "./tree";

/** Subsequence score: 0 when some character is missing; runs and early starts score higher. */
export function fuzzyScore(text: string, query: string): number {
  const t = text.toLowerCase();
  const q = query.toLowerCase().trim();
  if (q === "") return 1;
  let score = 0;
  let at = -1;
  let run = 0;
  for (const c of q) {
    if (c === " ") continue;
    const found = t.indexOf(c, at + 1);
    if (found < 0) return 0;
    run = found === at + 1 ? run + 1 : 0;
    score += 1 + run * 2 + (found === 0 || /[\s/_.-]/.test(t[found - 1] ?? "") ? 3 : 0);
    at = found;
  }
  return score / (t.length + 1) + score;
}

const item =
  "flex h-9 cursor-default items-center gap-2 rounded-md px-2 text-sm data-[selected=true]:bg-slate-100 dark:data-[selected=true]:bg-slate-800";
const heading =
  "[&_[cmdk-group-heading]]:px-2 [&_[cmdk-group-heading]]:pt-2 [&_[cmdk-group-heading]]:pb-1 [&_[cmdk-group-heading]]:text-xs [&_[cmdk-group-heading]]:font-semibold [&_[cmdk-group-heading]]:text-slate-500 dark:[&_[cmdk-group-heading]]:text-slate-400";

/** Shows a collection or folder in the tree: the collections mode, it and what holds it opened. */
function reveal(store: Store, collectionId: string, folderId: string | null): void {
  const s = store.getState();
  store.setMode("collections");
  const path = [collectionId];
  const seen = new Set<string>();
  for (let id = folderId; id !== null && !seen.has(id);) {
    seen.add(id);
    const f = s.folders.find((x) => x.id === id);
    if (!f) break;
    path.push(f.id);
    id = f.parentId;
  }
  for (const id of path) if (store.getState().collapsed.includes(id)) store.toggleCollapsed(id);
  if (!store.getState().panelOpen) store.setPanel(true);
  store.setMobilePane("collections");
  focusInTree(folderId === null ? { kind: "collection", id: collectionId } : { kind: "folder", id: folderId });
}

export function Palette() {
  const store = useStore();
  const open = useStore((s) => s.paletteOpen);
  const requests = useStore((s) => s.requests);
  const folders = useStore((s) => s.folders);
  const collections = useStore((s) => s.collections);
  const workspaceId = useStore((s) => s.workspaceId);
  // A revealed row takes the focus: the dialog does not hand it back on closing.
  const revealed = useRef(false);
  if (!open) return null;
  const own = new Set(collections.filter((c) => c.workspaceId === workspaceId).map((c) => c.id));
  const list = requests.filter((r) => own.has(r.collectionId));
  const ownCollections = collections.filter((c) => own.has(c.id));
  const ownFolders = folders.filter((f) => own.has(f.collectionId));
  const where = (collectionId: string, folderId: string | null) =>
    placeNames({ collections, folders }, { collectionId, folderId }).join(" / ");
  const run = (f: () => void) => {
    store.setPalette(false);
    f();
  };
  return (
    <Dialog.Root open onOpenChange={(o) => store.setPalette(o)}>
      <Dialog.Portal>
        <Dialog.Overlay className={dialogOverlay} />
        <Dialog.Content
          aria-describedby="palette-description"
          onCloseAutoFocus={(e) => {
            if (revealed.current) e.preventDefault();
            revealed.current = false;
          }}
          className="fixed top-[15vh] left-1/2 z-50 w-[min(92vw,36rem)] -translate-x-1/2 overflow-hidden rounded-xl border border-slate-200 bg-white text-slate-900 shadow-2xl dark:border-slate-700 dark:bg-slate-900 dark:text-slate-100"
        >
          <Dialog.Title className="sr-only">Search</Dialog.Title>
          <Dialog.Description id="palette-description" className="sr-only">
            Search collections and requests
          </Dialog.Description>
          <Command label="Search" filter={(value, search) => fuzzyScore(value.split("\u0000")[0] ?? "", search)}>
            <Command.Input
              autoFocus
              placeholder="Search collections and requests"
              className="h-12 w-full border-b border-slate-200 bg-transparent px-4 text-sm outline-none placeholder:text-slate-500 dark:border-slate-700 dark:placeholder:text-slate-400"
            />
            <Command.List className={"max-h-80 overflow-auto p-1.5 " + heading}>
              <Command.Empty className="px-3 py-6 text-center text-sm text-slate-500 dark:text-slate-400">
                No matches.
              </Command.Empty>
              <Command.Group heading="Actions">
                <Command.Item value="New request" className={item} onSelect={() => run(store.newRequest)}>
                  <FileText size={15} className="text-slate-500 dark:text-slate-400" /> New request
                </Command.Item>
                {canImportCollections() && (
                  <Command.Item
                    value="Import (Postman, OpenAPI, cURL)"
                    className={item}
                    onSelect={() => run(() => store.setImport(true))}
                  >
                    <Upload size={15} className="text-slate-500 dark:text-slate-400" /> Import (Postman, OpenAPI, cURL)
                  </Command.Item>
                )}
              </Command.Group>
              {list.length > 0 && (
                <Command.Group heading="Requests">
                  {list.map((r) => {
                    const at = where(r.collectionId, r.folderId);
                    return (
                      <Command.Item
                        key={r.id}
                        value={`${r.name} ${r.method} ${at}\u0000${r.id}`}
                        keywords={[]}
                        className={item}
                        onSelect={() => run(() => store.openRequest(r.id))}
                      >
                        <MethodBadge method={r.method} className="w-9 text-right" />
                        <span className="truncate">{r.name}</span>
                        <span className="ml-auto shrink-0 truncate pl-2 text-xs text-slate-500 dark:text-slate-400">
                          {at}
                        </span>
                      </Command.Item>
                    );
                  })}
                </Command.Group>
              )}
              {ownCollections.length > 0 && (
                <Command.Group heading="Collections">
                  {ownCollections.map((c) => (
                    <Command.Item
                      key={c.id}
                      value={`${c.name}\u0000${c.id}`}
                      keywords={[]}
                      className={item}
                      onSelect={() => {
                        revealed.current = true;
                        run(() => reveal(store, c.id, null));
                      }}
                    >
                      <Box size={15} className="text-slate-500 dark:text-slate-400" />
                      <span className="truncate">{c.name}</span>
                    </Command.Item>
                  ))}
                </Command.Group>
              )}
              {ownFolders.length > 0 && (
                <Command.Group heading="Folders">
                  {ownFolders.map((f) => {
                    const at = where(f.collectionId, f.parentId);
                    return (
                      <Command.Item
                        key={f.id}
                        value={`${f.name} ${at}\u0000${f.id}`}
                        keywords={[]}
                        className={item}
                        onSelect={() => {
                          revealed.current = true;
                          run(() => reveal(store, f.collectionId, f.id));
                        }}
                      >
                        <Folder size={15} className="text-slate-500 dark:text-slate-400" />
                        <span className="truncate">{f.name}</span>
                        <span className="ml-auto shrink-0 truncate pl-2 text-xs text-slate-500 dark:text-slate-400">
                          {at}
                        </span>
                      </Command.Item>
                    );
                  })}
                </Command.Group>
              )}
            </Command.List>
          </Command>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

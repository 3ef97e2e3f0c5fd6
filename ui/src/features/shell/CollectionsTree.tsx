// The collections tree: collections, folders and requests, virtualised like the body lines.
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { DropdownMenu } from "radix-ui";
import { Box, ChevronRight, Folder, FolderOpen } from "lucide-react";
import clsx from "clsx";
import { useStore, shallowEqual } from "../../store-react";
import { sortedCollections, treeRows, treeTarget, treeTargetDone, type TreeRow, type TreeTarget } from "./tree";
import { useWide, MethodBadge, Tip, focusRing, menuContent, menuItem, useLazyPopup } from "../../ui";
import { askName, confirmDelete, openDialog } from "./dialogs";
import { folderSubtree, type ItemKind, type Place, type Position, type Store } from "../../core";
import { exportActions } from "./exports";

const above = 6;
const below = 12;

const menuTrigger = clsx(
  "flex h-6 w-6 shrink-0 items-center justify-center rounded text-slate-500 opacity-0 group-hover:opacity-100 dark:text-slate-400 hover:bg-slate-200 focus-visible:opacity-100 data-[state=open]:opacity-100 dark:hover:bg-slate-700",
  focusRing,
);

// The menu is mounted on first use: a scrolled tree builds many rows, and most menus are never opened.
function RowMenu({ row }: { row: TreeRow }) {
  const { mounted, standIn } = useLazyPopup("press");
  if (!mounted) {
    return (
      <button type="button" aria-label={`Actions for ${row.name}`} className={menuTrigger} {...standIn}>
        <span aria-hidden="true" className="tree-menu-icon" />
      </button>
    );
  }
  return <RowMenuOpen row={row} />;
}

/** The name dialog for the row's item. */
function renameRow(store: Store, row: TreeRow): void {
  if (row.kind === "collection")
    askName("Rename collection", "Rename", (n) => store.renameCollection(row.id, n), row.name);
  else if (row.kind === "folder") askName("Rename folder", "Rename", (n) => store.renameFolder(row.id, n), row.name);
  else askName("Rename request", "Rename", (n) => store.renameRequest(row.id, n), row.name);
}

function RowMenuOpen({ row }: { row: TreeRow }) {
  const store = useStore();
  const [open, setOpen] = useState(true);
  const items: [string, () => void][] = [];
  if (row.kind === "collection" || row.kind === "folder") {
    const collectionId = row.kind === "collection" ? row.id : row.collectionId;
    const parentId = row.kind === "folder" ? row.id : null;
    items.push(["New request", () => store.newRequest({ collectionId, folderId: parentId })]);
    items.push([
      "New folder",
      () => askName("New folder", "Create", (n) => store.createFolder(collectionId, parentId, n)),
    ]);
    if (row.kind === "collection") {
      items.push(["Variables", () => openDialog({ kind: "collection-variables", collectionId: row.id })]);
      for (const [label, run] of exportActions(row.id)) items.push([label, run]);
      items.push(["Duplicate", () => store.duplicateCollection(row.id)]);
      // The keyboard's way to reorder what dragging reorders.
      const ordered = sortedCollections(store.getState());
      const at = ordered.findIndex((c) => c.id === row.id);
      const up = ordered[at - 1];
      const down = ordered[at + 1];
      if (at > 0 && up) items.push(["Move up", () => store.moveCollection(row.id, { before: up.id })]);
      if (down) items.push(["Move down", () => store.moveCollection(row.id, { after: down.id })]);
      items.push([
        "Rename",
        () => askName("Rename collection", "Rename", (n) => store.renameCollection(row.id, n), row.name),
      ]);
      items.push(["Delete", () => confirmDelete(row.name, () => store.deleteCollection(row.id))]);
    } else {
      items.push(["Duplicate", () => store.duplicateFolder(row.id)]);
      items.push(["Rename", () => renameRow(store, row)]);
      items.push(["Move to…", () => openDialog({ kind: "move-to", itemKind: "folder", id: row.id, name: row.name })]);
      items.push(["Delete", () => confirmDelete(row.name, () => store.deleteFolder(row.id))]);
    }
  } else {
    items.push(["Duplicate", () => store.duplicateRequest(row.id)]);
    items.push(["Rename", () => renameRow(store, row)]);
    items.push(["Move to…", () => openDialog({ kind: "move-to", itemKind: "request", id: row.id, name: row.name })]);
    items.push(["Delete", () => confirmDelete(row.name, () => store.deleteRequest(row.id))]);
  }
  return (
    <DropdownMenu.Root open={open} onOpenChange={setOpen}>
      <DropdownMenu.Trigger asChild>
        <button type="button" aria-label={`Actions for ${row.name}`} className={menuTrigger}>
          <span aria-hidden="true" className="tree-menu-icon" />
        </button>
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content align="start" sideOffset={4} className={menuContent}>
          {items.map(([label, run]) => (
            <DropdownMenu.Item
              key={label}
              className={clsx(menuItem, label === "Delete" && "text-red-600 dark:text-red-400")}
              onSelect={run}
            >
              {label}
            </DropdownMenu.Item>
          ))}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

export type DropZone = "before" | "after" | "into";

/** Where a drop on the row puts the item: the place and the position among its siblings. */
export function dropTarget(row: TreeRow, zone: DropZone): { place: Place; position: Position } {
  if (row.kind === "collection") return { place: { collectionId: row.id, folderId: null }, position: {} };
  if (row.kind === "folder" && zone === "into")
    return { place: { collectionId: row.collectionId, folderId: row.id }, position: {} };
  const place =
    row.kind === "folder"
      ? { collectionId: row.collectionId, folderId: row.parentId }
      : { collectionId: row.collectionId, folderId: row.folderId };
  return { place, position: zone === "before" ? { before: row.id } : { after: row.id } };
}

/** The zone under the pointer: collections take drops into them (a collection goes before or after), folders into their middle. */
function zoneAt(row: TreeRow, y: number, height: number): DropZone {
  const f = y / height;
  if (row.kind === "collection") return dragged?.kind !== "collection" ? "into" : f < 0.5 ? "before" : "after";
  if (row.kind === "folder") return f < 0.25 ? "before" : f > 0.75 ? "after" : "into";
  return f < 0.5 ? "before" : "after";
}

interface Dragged {
  kind: ItemKind | "collection";
  id: string;
}

interface Drop {
  id: string;
  zone: DropZone;
}

// What is being dragged: kept here, as a drag's data cannot be read while it is over a row.
let dragged: Dragged | null = null;

function canDrop(store: Store, row: TreeRow, zone: DropZone): boolean {
  if (!dragged || dragged.id === row.id) return false;
  if (dragged.kind === "collection") return row.kind === "collection" && zone !== "into";
  if (dragged.kind === "request") return true;
  const { place } = dropTarget(row, zone);
  return place.folderId === null || !folderSubtree(store.getState().folders, dragged.id).has(place.folderId);
}

const Row = memo(function Row({
  row,
  active,
  drop,
  setDrop,
}: {
  row: TreeRow;
  active: boolean;
  drop: DropZone | null;
  setDrop: (d: Drop | null) => void;
}) {
  const store = useStore();
  const indent = 6 + 14 * row.level;
  const onClick = () => (row.kind === "request" ? store.openRequest(row.id) : store.toggleCollapsed(row.id));
  const zoneOf = (e: React.DragEvent<HTMLDivElement>) =>
    zoneAt(row, e.clientY - e.currentTarget.getBoundingClientRect().top, e.currentTarget.clientHeight || 1);
  return (
    <div
      draggable
      onDragStart={(e) => {
        dragged = { kind: row.kind, id: row.id };
        e.dataTransfer.effectAllowed = "move";
        e.dataTransfer.setData("text/plain", row.name);
      }}
      onDragEnd={() => {
        dragged = null;
        setDrop(null);
      }}
      onDragOver={(e) => {
        const zone = zoneOf(e);
        if (!canDrop(store, row, zone)) return;
        e.preventDefault();
        e.dataTransfer.dropEffect = "move";
        if (drop !== zone) setDrop({ id: row.id, zone });
      }}
      onDragLeave={(e) => {
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setDrop(null);
      }}
      onDrop={(e) => {
        const zone = zoneOf(e);
        const item = dragged;
        setDrop(null);
        if (!item || !canDrop(store, row, zone)) return;
        e.preventDefault();
        dragged = null;
        if (item.kind === "collection") {
          store.moveCollection(item.id, zone === "before" ? { before: row.id } : { after: row.id });
          return;
        }
        const { place, position } = dropTarget(row, zone);
        store.move(item.kind, item.id, place, position);
      }}
      data-drop={drop ?? undefined}
      className={clsx(
        "group relative flex h-full items-center gap-1 rounded-md pr-1 text-sm",
        active
          ? "bg-indigo-50 text-indigo-900 dark:bg-indigo-500/15 dark:text-indigo-100"
          : "text-slate-700 hover:bg-slate-100 dark:text-slate-300 dark:hover:bg-slate-800/70",
        drop === "into" && "ring-2 ring-indigo-500 ring-inset",
      )}
    >
      {(drop === "before" || drop === "after") && (
        <span
          aria-hidden="true"
          className={clsx(
            "pointer-events-none absolute right-1 h-0.5 rounded bg-indigo-500",
            drop === "before" ? "top-0" : "bottom-0",
          )}
          style={{ left: indent }}
        />
      )}
      <button
        type="button"
        onClick={onClick}
        onKeyDown={(e) => {
          if (e.key === "F2") {
            e.preventDefault();
            renameRow(store, row);
          }
        }}
        aria-expanded={row.kind === "request" ? undefined : row.expanded}
        className={clsx("flex h-full min-w-0 flex-1 items-center gap-1.5 text-left", focusRing, "rounded-md")}
        style={{ paddingLeft: indent }}
      >
        {row.kind === "request" ? (
          <>
            <MethodBadge method={row.method} className="w-9 text-right" />
            {row.deprecated ? (
              <Tip content="Deprecated">
                <span className="truncate text-slate-500 line-through dark:text-slate-400">{row.name}</span>
              </Tip>
            ) : (
              <span className="truncate">{row.name}</span>
            )}
          </>
        ) : (
          <>
            <ChevronRight
              size={14}
              className={clsx(
                "shrink-0 text-slate-500 transition-transform dark:text-slate-400",
                row.expanded && "rotate-90",
              )}
            />
            {row.kind === "collection" ? (
              <Box size={15} className="shrink-0 text-slate-500 dark:text-slate-400" />
            ) : row.expanded ? (
              <FolderOpen size={15} className="shrink-0 text-slate-500 dark:text-slate-400" />
            ) : (
              <Folder size={15} className="shrink-0 text-slate-500 dark:text-slate-400" />
            )}
            <span className={clsx("truncate", row.kind === "collection" && "font-medium")}>{row.name}</span>
          </>
        )}
      </button>
      <RowMenu row={row} />
    </div>
  );
});

function onResize(changed: () => void) {
  window.addEventListener("resize", changed);
  return () => window.removeEventListener("resize", changed);
}

const windowHeight = () => window.innerHeight || 320;

export function CollectionsTree() {
  const rows = useStore(treeRows, shallowEqualRows);
  const activeRequestId = useStore((s) => s.tabs.find((t) => t.id === s.activeTabId)?.requestId ?? null);
  const wide = useWide();
  const height = wide ? 26 : 36;
  const scroller = useRef<HTMLDivElement>(null);
  const [top, setTop] = useState(0);
  // Rows are built for the window's height, which the list never exceeds:
  // reading the list's own height during the first commit laid the page out
  // early and then built the tree a second time.
  const viewport = useSyncExternalStore(onResize, windowHeight);
  // The first screen builds the rows in view; those past its edges follow
  // once it is painted.
  const [edges, setEdges] = useState(false);
  useEffect(() => {
    const frame = requestAnimationFrame(() => setEdges(true));
    return () => cancelAnimationFrame(frame);
  }, []);
  const first = Math.max(0, Math.floor(top / height) - (edges ? above : 0));
  const end = Math.min(rows.length, first + Math.ceil(viewport / height) + (edges ? below : 0));
  const built = useMemo(() => rows.slice(first, end), [rows, first, end]);
  const [drop, setDrop] = useState<Drop | null>(null);
  // A row the palette revealed: scrolled into view, then focused once it is built.
  const [target, setTarget] = useState<TreeTarget | null>(null);
  useEffect(() => {
    const asked = treeTarget(() => setTarget(treeTarget().target));
    setTarget(asked.target);
    return asked.stop;
  }, []);
  const targetIndex = target ? rows.findIndex((r) => r.kind === target.kind && r.id === target.id) : -1;
  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el || targetIndex < 0) return;
    const at = targetIndex * height;
    if (at < el.scrollTop || at + height > el.scrollTop + el.clientHeight) {
      el.scrollTop = Math.max(0, at - (el.clientHeight - height) / 2);
      setTop(el.scrollTop);
    }
  }, [targetIndex, height]);
  useEffect(() => {
    if (!target || targetIndex < first || targetIndex >= end) return;
    const button = scroller.current?.querySelector<HTMLElement>(
      `[data-row="${CSS.escape(target.kind + target.id)}"] button`,
    );
    if (!button) return;
    button.focus({ preventScroll: true });
    treeTargetDone(target);
    setTarget(null);
  }, [target, targetIndex, first, end]);
  return (
    <div
      ref={scroller}
      onScroll={(e) => setTop(e.currentTarget.scrollTop)}
      className="h-full min-h-0 overflow-y-auto px-1.5"
      role="tree"
      aria-label="Collections"
    >
      <div className="relative" style={{ height: rows.length * height }}>
        {built.map((row, i) => (
          <div
            key={row.kind + row.id}
            role="treeitem"
            data-row={row.kind + row.id}
            aria-selected={row.kind === "request" && row.id === activeRequestId}
            aria-label={row.name}
            className="absolute right-0 left-0"
            style={{ top: (first + i) * height, height }}
          >
            <Row
              row={row}
              active={row.kind === "request" && row.id === activeRequestId}
              drop={drop?.id === row.id ? drop.zone : null}
              setDrop={setDrop}
            />
          </div>
        ))}
      </div>
    </div>
  );
}

function shallowEqualRows(a: TreeRow[], b: TreeRow[]): boolean {
  return a === b || (a.length === b.length && a.every((r, i) => r === b[i] || shallowEqual(r, b[i])));
}

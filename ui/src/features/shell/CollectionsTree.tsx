// The collections tree: collections, folders and requests, virtualised like the body lines.
import { memo, useLayoutEffect, useMemo, useRef, useState } from "react";
import { DropdownMenu } from "radix-ui";
import { Box, ChevronRight, Folder, FolderOpen, MoreHorizontal } from "lucide-react";
import clsx from "clsx";
import { useStore, shallowEqual } from "../../store-react";
import { treeRows, type TreeRow } from "./tree";
import { useWide, MethodBadge, Tip, focusRing, menuContent, menuItem } from "../../ui";
import { askName, confirmDelete, openDialog } from "./dialogs";
import { exportActions } from "./exports";

const above = 6;
const below = 12;

const menuTrigger = clsx(
  "flex h-6 w-6 shrink-0 items-center justify-center rounded text-slate-500 opacity-0 group-hover:opacity-100 dark:text-slate-400 hover:bg-slate-200 focus-visible:opacity-100 data-[state=open]:opacity-100 dark:hover:bg-slate-700",
  focusRing,
);

// The menu is mounted on first use: a scrolled tree builds many rows, and most menus are never opened.
function RowMenu({ row }: { row: TreeRow }) {
  const [mounted, setMounted] = useState(false);
  if (!mounted) {
    return (
      <button
        type="button"
        aria-label={`Actions for ${row.name}`}
        aria-haspopup="menu"
        className={menuTrigger}
        onPointerDown={(e) => {
          if (e.button === 0 && !e.ctrlKey) {
            e.preventDefault();
            setMounted(true);
          }
        }}
        onKeyDown={(e) => {
          if (e.key === "Enter" || e.key === " " || e.key === "ArrowDown") {
            e.preventDefault();
            setMounted(true);
          }
        }}
      >
        <MoreHorizontal size={15} />
      </button>
    );
  }
  return <RowMenuOpen row={row} />;
}

function RowMenuOpen({ row }: { row: TreeRow }) {
  const store = useStore();
  const [open, setOpen] = useState(true);
  const items: [string, () => void][] = [];
  if (row.kind === "collection" || row.kind === "folder") {
    const collectionId = row.kind === "collection" ? row.id : row.collectionId;
    const parentId = row.kind === "folder" ? row.id : null;
    items.push(["New folder", () => askName("New folder", "Create", (n) => store.createFolder(collectionId, parentId, n))]);
    if (row.kind === "collection") {
      items.push(["Variables", () => openDialog({ kind: "collection-variables", collectionId: row.id })]);
      for (const [label, run] of exportActions(row.id)) items.push([label, run]);
      items.push(["Duplicate", () => store.duplicateCollection(row.id)]);
      items.push(["Rename", () => askName("Rename collection", "Rename", (n) => store.renameCollection(row.id, n), row.name)]);
      items.push(["Delete", () => confirmDelete(row.name, () => store.deleteCollection(row.id))]);
    } else {
      items.push(["Duplicate", () => store.duplicateFolder(row.id)]);
      items.push(["Rename", () => askName("Rename folder", "Rename", (n) => store.renameFolder(row.id, n), row.name)]);
      items.push(["Delete", () => confirmDelete(row.name, () => store.deleteFolder(row.id))]);
    }
  } else {
    items.push(["Duplicate", () => store.duplicateRequest(row.id)]);
    items.push(["Delete", () => confirmDelete(row.name, () => store.deleteRequest(row.id))]);
  }
  return (
    <DropdownMenu.Root open={open} onOpenChange={setOpen}>
      <DropdownMenu.Trigger asChild>
        <button type="button" aria-label={`Actions for ${row.name}`} className={menuTrigger}>
          <MoreHorizontal size={15} />
        </button>
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content align="start" sideOffset={4} className={menuContent}>
          {items.map(([label, run]) => (
            <DropdownMenu.Item key={label} className={clsx(menuItem, label === "Delete" && "text-red-600 dark:text-red-400")} onSelect={run}>
              {label}
            </DropdownMenu.Item>
          ))}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

const Row = memo(function Row({ row, active }: { row: TreeRow; active: boolean }) {
  const store = useStore();
  const indent = 6 + 14 * row.level;
  const onClick = () => (row.kind === "request" ? store.openRequest(row.id) : store.toggleCollapsed(row.id));
  return (
    <div
      className={clsx(
        "group flex h-full items-center gap-1 rounded-md pr-1 text-sm",
        active ? "bg-indigo-50 text-indigo-900 dark:bg-indigo-500/15 dark:text-indigo-100" : "text-slate-700 hover:bg-slate-100 dark:text-slate-300 dark:hover:bg-slate-800/70",
      )}
    >
      <button
        type="button"
        onClick={onClick}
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
            <ChevronRight size={14} className={clsx("shrink-0 text-slate-500 transition-transform dark:text-slate-400", row.expanded && "rotate-90")} />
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

export function CollectionsTree() {
  const rows = useStore(treeRows, shallowEqualRows);
  const activeRequestId = useStore((s) => s.tabs.find((t) => t.id === s.activeTabId)?.requestId ?? null);
  const wide = useWide();
  const height = wide ? 26 : 36;
  const scroller = useRef<HTMLDivElement>(null);
  const [top, setTop] = useState(0);
  const [viewport, setViewport] = useState(320);
  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const measure = () => setViewport(el.clientHeight || 320);
    measure();
    const o = new ResizeObserver(measure);
    o.observe(el);
    return () => o.disconnect();
  }, []);
  const first = Math.max(0, Math.floor(top / height) - above);
  const end = Math.min(rows.length, first + Math.ceil(viewport / height) + below);
  const built = useMemo(() => rows.slice(first, end), [rows, first, end]);
  return (
    <div ref={scroller} onScroll={(e) => setTop(e.currentTarget.scrollTop)} className="h-full min-h-0 overflow-y-auto px-1.5" role="tree" aria-label="Collections">
      <div className="relative" style={{ height: rows.length * height }}>
        {built.map((row, i) => (
          <div key={row.kind + row.id} role="treeitem" aria-selected={row.kind === "request" && row.id === activeRequestId} aria-label={row.name} className="absolute right-0 left-0" style={{ top: (first + i) * height, height }}>
            <Row row={row} active={row.kind === "request" && row.id === activeRequestId} />
          </div>
        ))}
      </div>
    </div>
  );
}

function shallowEqualRows(a: TreeRow[], b: TreeRow[]): boolean {
  return a.length === b.length && a.every((r, i) => shallowEqual(r, b[i]));
}

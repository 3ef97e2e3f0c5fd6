// The sidebar: the rail of modes and the panel of the current mode.
import { lazy, Suspense, useRef } from "react";
import { DropdownMenu } from "radix-ui";
import {
  Clock,
  FolderTree,
  Layers,
  MoreHorizontal,
  PanelLeftClose,
  PanelLeftOpen,
  Plus,
  Settings,
  Upload,
  Trash2,
} from "lucide-react";
import clsx from "clsx";
import type { Mode } from "../../core";
import { useStore } from "../../store-react";
import { AccountRailButton } from "../account";
import { CollectionsTree } from "./CollectionsTree";
import { Button, IconButton, Tip, focusRing, EnvBadge, menuContent, menuItem, toast } from "../../ui";
import { SettingsSections, setSection } from "./settings";
import { askName, openDialog } from "./dialogs";
import { canImportCollections, hasShellLayer, openShellLayer } from "./layers";
import { environmentExportActions } from "./exports";

// Registered by the export feature; without it the button picks a file and imports it at once.
const ENVIRONMENT_IMPORT_LAYER = "import-environment";

// The history list loads the first time History is chosen.
const HistoryList = lazy(() => import("./HistoryList").then((m) => ({ default: m.HistoryList })));

function EnvironmentMenu({ id, name }: { id: string; name: string }) {
  const items = environmentExportActions(id);
  if (items.length === 0) return null;
  return (
    <DropdownMenu.Root>
      <DropdownMenu.Trigger asChild>
        <button
          type="button"
          aria-label={`Actions for ${name}`}
          className={clsx(
            "flex h-6 w-6 shrink-0 items-center justify-center rounded text-slate-500 opacity-0 group-hover:opacity-100 hover:bg-slate-200 focus-visible:opacity-100 data-[state=open]:opacity-100 dark:text-slate-400 dark:hover:bg-slate-700",
            focusRing,
          )}
        >
          <MoreHorizontal size={15} />
        </button>
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content align="start" sideOffset={4} className={menuContent}>
          {items.map(([label, run]) => (
            <DropdownMenu.Item key={label} className={menuItem} onSelect={run}>
              {label}
            </DropdownMenu.Item>
          ))}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

export const MODES: { mode: Mode; label: string; icon: typeof Clock }[] = [
  { mode: "collections", label: "Collections", icon: FolderTree },
  { mode: "history", label: "History", icon: Clock },
  { mode: "environments", label: "Environments", icon: Layers },
  { mode: "settings", label: "Settings", icon: Settings },
];

export function newItem(mode: Mode, createEnvironment: (n: string) => void) {
  if (mode === "environments") askName("New environment", "Create", createEnvironment);
  else openDialog({ kind: "new-item" });
}

export function ModeButtons({ vertical }: { vertical: boolean }) {
  const store = useStore();
  const mode = useStore((s) => s.mode);
  return (
    <div
      role="group"
      aria-label="Modes"
      className={clsx("flex gap-1", vertical ? "flex-col items-center" : "justify-around")}
    >
      {MODES.map((m) => (
        <Tip key={m.mode} content={m.label} side={vertical ? "right" : "bottom"}>
          <button
            type="button"
            aria-label={m.label}
            aria-pressed={mode === m.mode}
            onClick={() => {
              store.setMode(m.mode);
              if (!store.getState().panelOpen && vertical) store.setPanel(true);
            }}
            className={clsx(
              "flex h-8 w-8 items-center justify-center rounded-md",
              mode === m.mode
                ? "bg-indigo-100 text-indigo-700 dark:bg-indigo-500/20 dark:text-indigo-200"
                : "text-slate-500 hover:bg-slate-200/70 hover:text-slate-900 dark:text-slate-400 dark:hover:bg-slate-800 dark:hover:text-white",
              focusRing,
            )}
          >
            <m.icon size={17} />
          </button>
        </Tip>
      ))}
    </div>
  );
}

function EnvironmentsList() {
  const store = useStore();
  const environments = useStore((s) => s.environments);
  const workspaceId = useStore((s) => s.workspaceId);
  const active = useStore((s) => s.environmentId);
  const list = environments.filter((e) => e.workspaceId === workspaceId);
  if (list.length === 0)
    return <p className="px-3 py-6 text-center text-sm text-slate-500 dark:text-slate-400">No environments yet.</p>;
  return (
    <ul aria-label="Environments" className="px-1.5">
      {list.map((e) => (
        <li key={e.id} className="group flex items-center gap-1 pr-1">
          <button
            type="button"
            aria-current={e.id === active ? "true" : undefined}
            onClick={() => store.setEnvironment(e.id)}
            className={clsx(
              "flex h-8 min-w-0 flex-1 items-center gap-2 rounded-md px-2 text-left text-sm",
              e.id === active
                ? "bg-indigo-50 font-medium text-indigo-900 dark:bg-indigo-500/15 dark:text-indigo-100"
                : "text-slate-700 hover:bg-slate-100 dark:text-slate-300 dark:hover:bg-slate-800/70",
              focusRing,
            )}
          >
            <EnvBadge name={e.name} />
            <span className="truncate">{e.name}</span>
          </button>
          <EnvironmentMenu id={e.id} name={e.name} />
        </li>
      ))}
    </ul>
  );
}

function useEnvironmentFile() {
  const store = useStore();
  const input = useRef<HTMLInputElement>(null);
  const element = (
    <input
      ref={input}
      type="file"
      accept=".json,application/json"
      className="hidden"
      aria-hidden="true"
      tabIndex={-1}
      onChange={(e) => {
        const file = e.target.files?.[0];
        e.target.value = "";
        if (!file) return;
        void file
          .text()
          .then((text) => store.importEnvironment(text))
          .catch((err: unknown) =>
            toast.error(err instanceof Error && err.message ? err.message : "Something went wrong."),
          );
      }}
    />
  );
  return { element, open: () => input.current?.click() };
}

const titles: Record<Mode, string> = {
  collections: "Collections",
  history: "History",
  environments: "Environments",
  settings: "Settings",
};

export function PanelContent({ onSettingsChoice }: { onSettingsChoice?: () => void }) {
  const store = useStore();
  const mode = useStore((s) => s.mode);
  const hasHistory = useStore((s) => s.history.some((h) => h.workspaceId === s.workspaceId && h.userId === s.userId));
  const envFile = useEnvironmentFile();
  return (
    <div className="flex h-full min-h-0 flex-col">
      <div className="flex h-10 shrink-0 items-center gap-1 px-3">
        <h2 className="min-w-0 flex-1 truncate text-sm font-semibold">{titles[mode]}</h2>
        {(mode === "collections" || mode === "environments") && (
          <>
            <Tip
              content={mode === "collections" ? "New request, collection, folder or environment" : "New environment"}
            >
              <IconButton size="sm" label="New" onClick={() => newItem(mode, store.createEnvironment)}>
                <Plus size={16} />
              </IconButton>
            </Tip>
            {(mode === "environments" || canImportCollections()) && (
              <Tip content={mode === "collections" ? "Import (Postman, OpenAPI, cURL)" : "Import environment files"}>
                <IconButton
                  size="sm"
                  label="Import"
                  onClick={() => {
                    if (mode === "collections") store.setImport(true);
                    else if (hasShellLayer(ENVIRONMENT_IMPORT_LAYER)) openShellLayer(ENVIRONMENT_IMPORT_LAYER);
                    else envFile.open();
                  }}
                >
                  <Upload size={15} />
                </IconButton>
              </Tip>
            )}
            {envFile.element}
          </>
        )}
        {mode === "history" && hasHistory && (
          <Button
            size="sm"
            variant="ghost"
            onClick={() =>
              openDialog({
                kind: "confirm",
                title: "Clear all history?",
                text: "This cannot be undone.",
                button: "Clear",
                onConfirm: () => {
                  const s = store.getState();
                  store.removeHistory(
                    s.history.filter((h) => h.workspaceId === s.workspaceId && h.userId === s.userId).map((h) => h.id),
                  );
                },
              })
            }
          >
            <Trash2 size={13} /> Clear
          </Button>
        )}
      </div>
      <div className="min-h-0 flex-1">
        {mode === "collections" && <CollectionsTree />}
        {mode === "history" && (
          <Suspense fallback={null}>
            <HistoryList />
          </Suspense>
        )}
        {mode === "environments" && <EnvironmentsList />}
        {mode === "settings" && <SettingsSections onChoose={onSettingsChoice} />}
      </div>
    </div>
  );
}

export function WideSidebar({
  width,
  onResizeStart,
  onResetWidth,
}: {
  width: number;
  onResizeStart: (e: React.PointerEvent) => void;
  onResetWidth: () => void;
}) {
  const store = useStore();
  const open = useStore((s) => s.panelOpen);
  const mode = useStore((s) => s.mode);
  return (
    <aside
      aria-label="Sidebar"
      className="relative flex shrink-0 flex-col border-r border-slate-200 bg-slate-50 dark:border-slate-800 dark:bg-[#0e131c]"
      style={{ width: open ? width : 40 }}
    >
      <div
        className={clsx(
          "flex h-11 shrink-0 items-center border-b border-slate-200 dark:border-slate-800",
          open ? "gap-2 pr-1 pl-3" : "justify-center",
        )}
      >
        {open && (
          <span className="flex min-w-0 flex-1 items-center gap-2 font-semibold tracking-tight">
            <img src="/favicon.svg" alt="" width={20} height={20} className="shrink-0" />
            Pelkan
          </span>
        )}
        <Tip content={open ? "Hide sidebar" : "Show sidebar"} side="right">
          <IconButton size="sm" label={open ? "Collapse menu" : "Expand menu"} onClick={() => store.setPanel(!open)}>
            {open ? <PanelLeftClose size={16} /> : <PanelLeftOpen size={16} />}
          </IconButton>
        </Tip>
      </div>
      <div className="flex min-h-0 flex-1">
        <div
          className={clsx(
            "flex w-10 shrink-0 flex-col items-center gap-1 py-2",
            open && "border-r border-slate-200 dark:border-slate-800",
          )}
        >
          <ModeButtons vertical />
          {!open && (
            <Tip content="New" side="right">
              <IconButton size="sm" label="New" onClick={() => newItem(mode, store.createEnvironment)}>
                <Plus size={16} />
              </IconButton>
            </Tip>
          )}
          <div className="mt-auto">
            <AccountRailButton
              onOpenSettings={() => {
                setSection("Account");
                store.setMode("settings");
              }}
            />
          </div>
        </div>
        {open && (
          <div className="min-w-0 flex-1">
            <PanelContent />
          </div>
        )}
      </div>
      <div
        role="separator"
        aria-orientation="vertical"
        aria-label="Resize sidebar"
        onPointerDown={onResizeStart}
        onDoubleClick={onResetWidth}
        className="absolute top-0 -right-1 z-10 h-full w-2 cursor-col-resize hover:bg-indigo-500/30"
      />
    </aside>
  );
}

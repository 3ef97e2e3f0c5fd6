// The frame of the main window once the workspace is loaded: wide (sidebar
// beside the main column) from 1,024 px, narrow (one column) below.
import { lazy, Suspense, useCallback, useEffect, useRef, useState } from "react";
import clsx from "clsx";
import type { MobilePane } from "../../core";
import { useStore } from "../../store-react";
import { RequestEditor } from "../editor";
import { ResponseViewer, downloadResponse } from "../response";
import { EnvironmentEditor } from "../variables";
import { importCurl } from "../curl";
import { DialogHost } from "./dialogs";
import { ShortcutsDialog, useGlobalShortcuts } from "./shortcuts";
import { ModeButtons, PanelContent, WideSidebar } from "./Sidebar";
import { SettingsPage, SettingsSections } from "./settings";
import { StatusBar } from "./StatusBar";
import { TabsBar } from "./TabsBar";
import { EnvironmentSelector, QuickLook, WorkspaceSelector } from "./Selectors";
import { FileText, Loader2, Upload, PanelLeftOpen } from "lucide-react";
import {
  SIDEBAR_DEFAULT,
  SIDEBAR_KEY,
  SPLIT_DEFAULT,
  SPLIT_KEY,
  clampSidebar,
  clampSplit,
  readSidebarWidth,
  readSplit,
} from "./layout";
import { Button, IconButton, focusRing, useAppearanceRoot, useWide, useWindowWidth, writePref } from "../../ui";
import { canImportCollections, shellLayers } from "./layers";

// The palette and its list library load when it is first opened.
const Palette = lazy(() => import("./Palette").then((m) => ({ default: m.Palette })));

function PaletteOnFirstUse() {
  const open = useStore((s) => s.paletteOpen);
  const opened = useRef(false);
  if (open) opened.current = true;
  if (!opened.current) return null;
  return (
    <Suspense fallback={null}>
      <Palette />
    </Suspense>
  );
}

function useWindowTitle() {
  const name = useStore((s) => s.tabs.find((t) => t.id === s.activeTabId)?.name ?? null);
  useEffect(() => {
    document.title = name !== null ? `${name} · Pelkan` : "Pelkan";
  }, [name]);
}

function EmptyArea() {
  const store = useStore();
  const loading = useStore((s) => s.loading);
  if (loading) {
    return (
      <div className="flex h-full items-center justify-center">
        <Loader2 className="animate-spin text-slate-500 dark:text-slate-400" aria-label="Loading" />
      </div>
    );
  }
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3">
      <img src="/brand/wordmark.svg" alt="" width={160} height={40} className="opacity-80" />
      <div className="flex gap-2">
        <Button variant="primary" onClick={() => store.newRequest()}>
          <FileText size={15} /> New request
        </Button>
        {canImportCollections() && (
          <Button onClick={() => store.setImport(true)}>
            <Upload size={15} /> Import
          </Button>
        )}
      </div>
    </div>
  );
}

function Split() {
  const [share, setShare] = useState(readSplit);
  const box = useRef<HTMLDivElement>(null);
  const onDown = (e: React.PointerEvent) => {
    e.preventDefault();
    const el = box.current;
    if (!el) return;
    const rect = el.getBoundingClientRect();
    let last = share;
    const move = (m: PointerEvent) => {
      last = clampSplit((m.clientX - rect.left) / rect.width);
      setShare(last);
    };
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      writePref(SPLIT_KEY, String(last));
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };
  return (
    <div ref={box} className="flex h-full min-h-0">
      <div className="min-w-0" style={{ width: `${share * 100}%` }}>
        <RequestEditor />
      </div>
      <div
        role="separator"
        aria-orientation="vertical"
        aria-label="Resize request and response"
        onPointerDown={onDown}
        onDoubleClick={() => {
          setShare(SPLIT_DEFAULT);
          writePref(SPLIT_KEY, String(SPLIT_DEFAULT));
        }}
        className="w-1 shrink-0 cursor-col-resize bg-slate-200 hover:bg-indigo-400 dark:bg-slate-800 dark:hover:bg-indigo-500"
      />
      <div className="min-w-0 flex-1">
        <ResponseViewer />
      </div>
    </div>
  );
}

function MainArea() {
  const mode = useStore((s) => s.mode);
  const hasTab = useStore((s) => s.activeTabId !== null && s.tabs.some((t) => t.id === s.activeTabId));
  if (mode === "environments") return <EnvironmentEditor />;
  if (mode === "settings") return <SettingsPage />;
  return hasTab ? <Split /> : <EmptyArea />;
}

function useSidebarWidth() {
  const store = useStore();
  const windowWidth = useWindowWidth();
  const [stored, setStored] = useState(readSidebarWidth);
  const width = clampSidebar(stored, windowWidth);
  const onResizeStart = useCallback(
    (e: React.PointerEvent) => {
      e.preventDefault();
      const startX = e.clientX;
      const open = store.getState().panelOpen;
      const start = open ? width : 40;
      let last = start;
      const move = (m: PointerEvent) => {
        const raw = start + (m.clientX - startX);
        if (raw < 120) {
          // Dragged down to the rail: the sidebar collapses.
          if (store.getState().panelOpen) store.setPanel(false);
          return;
        }
        if (!store.getState().panelOpen) store.setPanel(true);
        last = clampSidebar(raw, window.innerWidth);
        setStored(last);
      };
      const up = () => {
        window.removeEventListener("pointermove", move);
        window.removeEventListener("pointerup", up);
        if (store.getState().panelOpen && last > 201) writePref(SIDEBAR_KEY, String(Math.round(last)));
      };
      window.addEventListener("pointermove", move);
      window.addEventListener("pointerup", up);
    },
    [store, width],
  );
  const onResetWidth = useCallback(() => {
    if (!store.getState().panelOpen) store.setPanel(true);
    setStored(SIDEBAR_DEFAULT);
    writePref(SIDEBAR_KEY, String(SIDEBAR_DEFAULT));
  }, [store]);
  return { width, onResizeStart, onResetWidth };
}

function WideLayout() {
  const store = useStore();
  const open = useStore((s) => s.panelOpen);
  const sidebar = useSidebarWidth();
  return (
    <div className="flex min-h-0 flex-1">
      <WideSidebar {...sidebar} />
      <div className="flex min-w-[30%] flex-1 flex-col">
        <header className="flex h-11 shrink-0 items-center gap-2 border-b border-slate-200 px-2 dark:border-slate-800">
          {!open && (
            <IconButton size="sm" label="Expand menu" onClick={() => store.setPanel(true)}>
              <PanelLeftOpen size={16} />
            </IconButton>
          )}
          <TabsBar />
          <WorkspaceSelector />
          <EnvironmentSelector />
          <QuickLook />
        </header>
        <main className="min-h-0 flex-1">
          <MainArea />
        </main>
      </div>
    </div>
  );
}

const panes: { pane: MobilePane; label: string }[] = [
  { pane: "request", label: "Request" },
  { pane: "response", label: "Response" },
  { pane: "collections", label: "Collections" },
];

function NarrowLayout() {
  const store = useStore();
  const pane = useStore((s) => s.mobilePane);
  const mode = useStore((s) => s.mode);
  const hasTabs = useStore((s) => s.tabs.length > 0);
  const hasTab = useStore((s) => s.activeTabId !== null);
  const showStatus = useStore((s) => {
    const t = s.tabs.find((x) => x.id === s.activeTabId);
    return !!t && (t.response !== null || t.historyMeta !== null || t.sending || t.error !== null);
  });
  let content;
  if (pane === "collections") {
    content = (
      <div className="flex h-full flex-col">
        <div className="border-b border-slate-200 py-1.5 dark:border-slate-800">
          <ModeButtons vertical={false} />
        </div>
        <div className="min-h-0 flex-1">
          <PanelContent onSettingsChoice={() => store.setMobilePane("request")} />
        </div>
      </div>
    );
  } else if (mode === "environments") content = <EnvironmentEditor />;
  else if (mode === "settings") {
    content = (
      <div className="flex h-full flex-col">
        <div className="flex gap-1 overflow-x-auto border-b border-slate-200 px-2 dark:border-slate-800">
          <SettingsSections underline onChoose={() => store.setMobilePane("request")} />
        </div>
        <div className="min-h-0 flex-1">
          <SettingsPage />
        </div>
      </div>
    );
  } else if (!hasTab) content = <EmptyArea />;
  else content = pane === "request" ? <RequestEditor /> : <ResponseViewer />;
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <header className="flex h-12 shrink-0 items-center gap-2 border-b border-slate-200 px-2 dark:border-slate-800">
        <img src="/favicon.svg" alt="Pelkan" width={22} height={22} />
        <WorkspaceSelector />
        <div className="ml-auto">
          <EnvironmentSelector />
        </div>
      </header>
      {hasTabs && pane !== "collections" && mode !== "settings" && mode !== "environments" && (
        <div className="flex h-10 shrink-0 items-center border-b border-slate-200 px-2 dark:border-slate-800">
          <TabsBar />
        </div>
      )}
      <main className="min-h-0 flex-1">{content}</main>
      {showStatus && <StatusBar />}
      <nav
        aria-label="Panes"
        className="flex h-14 shrink-0 border-t border-slate-200 bg-slate-50 dark:border-slate-800 dark:bg-[#0e131c]"
      >
        {panes.map((p) => (
          <button
            key={p.pane}
            type="button"
            aria-pressed={pane === p.pane}
            onClick={() => store.setMobilePane(p.pane)}
            className={clsx(
              "flex flex-1 items-center justify-center text-sm font-medium",
              pane === p.pane ? "text-indigo-700 dark:text-indigo-300" : "text-slate-500 dark:text-slate-400",
              focusRing,
            )}
          >
            {p.label}
          </button>
        ))}
      </nav>
    </div>
  );
}

export function WorkspaceShell() {
  const store = useStore();
  const wide = useWide();
  useAppearanceRoot();
  useGlobalShortcuts();
  useWindowTitle();
  useEffect(() => {
    store.setImporters({ importCurl });
    store.setDownloadHandler((response) => void downloadResponse(response));
    return () => store.setDownloadHandler(null);
  }, [store]);
  return (
    <div className="flex h-full w-full flex-col overflow-hidden bg-white text-slate-900 dark:bg-[#0b0f17] dark:text-slate-200">
      {wide ? <WideLayout /> : <NarrowLayout />}
      {wide && <StatusBar />}
      <PaletteOnFirstUse />
      <ShortcutsDialog />
      <DialogHost />
      {shellLayers().map(([name, Layer]) => (
        <Layer key={name} />
      ))}
    </div>
  );
}

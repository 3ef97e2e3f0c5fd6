// Global keyboard shortcuts and the shortcuts dialog.
import { lazy, Suspense, useEffect, useState } from "react";
import { activeTab, type Store } from "../../core";
import { useStore } from "../../store-react";
import { saveActive } from "./dialogs";

function inTextField(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  if (!el || !el.tagName) return false;
  if (el.isContentEditable) return true;
  if (el.tagName === "TEXTAREA") return true;
  if (el.tagName !== "INPUT") return false;
  const type = (el as HTMLInputElement).type;
  return !["checkbox", "radio", "button", "submit", "reset", "range", "color", "file"].includes(type);
}

export function handleShortcut(store: Store, e: KeyboardEvent): boolean {
  const mod = e.ctrlKey || e.metaKey;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  const s = store.getState();
  if (mod && !e.altKey && key === "k") {
    store.setPalette(!s.paletteOpen);
    return true;
  }
  if (mod && key === "Enter") {
    const tab = activeTab(s);
    if (tab?.sending && tab.cancelReady) store.cancel();
    else store.send();
    return true;
  }
  if (mod && !e.shiftKey && key === "s") {
    saveActive(store);
    return true;
  }
  if (mod && !e.shiftKey && key === "l") {
    document.querySelector<HTMLInputElement>("[data-url-field]")?.focus();
    return true;
  }
  if (mod && e.shiftKey && key === "t") {
    const last = s.closedTabs[0];
    if (last) store.reopenTabs([last]);
    return true;
  }
  if (mod && !e.shiftKey && key === "t") {
    store.newRequest();
    return true;
  }
  if (mod && !e.shiftKey && key === "w") {
    if (s.activeTabId) store.closeTabs([s.activeTabId]);
    return true;
  }
  if (!mod && !e.altKey && e.key === "?" && !inTextField(e.target)) {
    store.setShortcuts(true);
    return true;
  }
  return false;
}

export function useGlobalShortcuts(): void {
  const store = useStore();
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (handleShortcut(store, e)) e.preventDefault();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [store]);
}

// The shortcuts dialog loads the first time it is asked for.
const Dialog = lazy(() => import("./shortcutsDialog").then((m) => ({ default: m.ShortcutsDialog })));

export function ShortcutsDialog() {
  const open = useStore((s) => s.shortcutsOpen);
  const [wanted, setWanted] = useState(false);
  if (open && !wanted) setWanted(true);
  if (!wanted) return null;
  return (
    <Suspense fallback={null}>
      <Dialog />
    </Suspense>
  );
}

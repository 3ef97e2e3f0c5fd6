// Global keyboard shortcuts and the shortcuts dialog.
import { useEffect } from "react";
import { Dialog } from "radix-ui";
import { activeTab, type Store } from "../../core";
import { useStore } from "../../store-react";
import { dialogContent, dialogOverlay, Kbd } from "../../ui";
import { SHORTCUT_ROWS, SHORTCUTS_NOTE } from "./settings";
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

export function ShortcutsDialog() {
  const store = useStore();
  const open = useStore((s) => s.shortcutsOpen);
  return (
    <Dialog.Root open={open} onOpenChange={store.setShortcuts}>
      <Dialog.Portal>
        <Dialog.Overlay className={dialogOverlay} />
        <Dialog.Content className={dialogContent}>
          <Dialog.Title className="text-base font-semibold">Keyboard shortcuts</Dialog.Title>
          <Dialog.Description className="mt-1 text-sm text-slate-600 dark:text-slate-400">
            {SHORTCUTS_NOTE}
          </Dialog.Description>
          <ul className="mt-4 divide-y divide-slate-100 dark:divide-slate-800">
            {SHORTCUT_ROWS.map(([action, keys]) => (
              <li key={action} className="flex h-9 items-center justify-between text-sm">
                <span>{action}</span>
                <Kbd>{keys}</Kbd>
              </li>
            ))}
          </ul>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

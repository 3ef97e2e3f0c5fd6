// One chip per open tab, "New tab" and the "Tab actions" menu.
import { useEffect, useRef, type KeyboardEvent } from "react";
import { DropdownMenu } from "radix-ui";
import { ChevronDown, Plus, X } from "lucide-react";
import clsx from "clsx";
import type { Tab } from "../../core";
import { useStore } from "../../store-react";
import { renameTabDialog } from "./dialogs";
import { IconButton, MenuButton, MethodBadge, focusRing, menuContent, menuItem } from "../../ui";

const isMac = typeof navigator !== "undefined" && /Mac|iPhone|iPad/.test(navigator.platform);
export const hint = (keys: "W" | "ShiftT") =>
  isMac ? (keys === "W" ? "⌘W" : "⇧⌘T") : keys === "W" ? "Ctrl+W" : "Shift+Ctrl+T";

export function closedTabName(t: Tab): string {
  if (t.name.trim() !== "" && t.name !== "Untitled") return t.name;
  return t.draft.url.trim() !== "" ? t.draft.url : "Untitled";
}

// Arrow keys, Home and End move between chips and open the one reached, as a
// tab list does; Delete closes the focused one.
function chipKeys(e: KeyboardEvent<HTMLDivElement>, open: (id: string) => void, close: () => void) {
  if (e.key === "Enter" || e.key === " ") {
    e.preventDefault();
    open(e.currentTarget.dataset.tabId ?? "");
    return;
  }
  if (e.key === "Delete") {
    e.preventDefault();
    close();
    return;
  }
  const chips = Array.from(
    e.currentTarget.closest("[role=tablist]")?.querySelectorAll<HTMLElement>("[role=tab]") ?? [],
  );
  const at = chips.indexOf(e.currentTarget);
  const to =
    e.key === "ArrowRight"
      ? (at + 1) % chips.length
      : e.key === "ArrowLeft"
        ? (at - 1 + chips.length) % chips.length
        : e.key === "Home"
          ? 0
          : e.key === "End"
            ? chips.length - 1
            : -1;
  if (to < 0 || at < 0) return;
  e.preventDefault();
  chips[to]?.focus();
  open(chips[to]?.dataset.tabId ?? "");
}

function Chip({ tab, active }: { tab: Tab; active: boolean }) {
  const store = useStore();
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (active) ref.current?.scrollIntoView({ block: "nearest", inline: "nearest" });
  }, [active]);
  const close = () => store.closeTabs([tab.id]);
  // The close button sits beside the tab, not inside it: a tab holds no
  // other control. It stays out of the focus order; Delete and the shortcut
  // close from the keyboard.
  return (
    <div
      ref={ref}
      role="presentation"
      onAuxClick={(e) => {
        if (e.button === 1) {
          e.preventDefault();
          close();
        }
      }}
      className={clsx(
        "group flex h-8 max-w-[14rem] shrink-0 cursor-default items-center gap-1 rounded-md border pr-1 text-sm select-none has-[:focus-visible]:ring-2 has-[:focus-visible]:ring-indigo-500/70 has-[:focus-visible]:ring-offset-1 has-[:focus-visible]:ring-offset-white dark:has-[:focus-visible]:ring-offset-[#0b0f17]",
        active
          ? "border-slate-300 bg-white text-slate-900 shadow-sm dark:border-slate-700 dark:bg-slate-800 dark:text-white"
          : "border-transparent text-slate-600 hover:bg-slate-100 dark:text-slate-400 dark:hover:bg-slate-800/60",
      )}
    >
      <div
        role="tab"
        aria-selected={active}
        data-tab-id={tab.id}
        tabIndex={active ? 0 : -1}
        onClick={() => store.focusTab(tab.id)}
        onDoubleClick={() => renameTabDialog(store, tab.id)}
        onKeyDown={(e) => chipKeys(e, (id) => id && store.focusTab(id), close)}
        className="flex min-w-0 items-center gap-1.5 self-stretch pl-2 outline-none"
      >
        <MethodBadge method={tab.draft.method} />
        <span className="min-w-0 truncate">{tab.name}</span>
        {tab.dirty && <span title="Unsaved changes" className="h-1.5 w-1.5 shrink-0 rounded-full bg-amber-500" />}
      </div>
      <button
        type="button"
        tabIndex={-1}
        aria-label={`Close ${tab.name}`}
        onClick={close}
        className={clsx(
          "flex h-5 w-5 shrink-0 items-center justify-center rounded text-slate-500 hover:bg-slate-200 dark:text-slate-400 hover:text-slate-700 dark:hover:bg-slate-700 dark:hover:text-white",
          focusRing,
        )}
      >
        <X size={12} />
      </button>
    </div>
  );
}

export function TabsBar() {
  const store = useStore();
  const tabs = useStore((s) => s.tabs);
  const activeId = useStore((s) => s.activeTabId);
  const closed = useStore((s) => s.closedTabs);
  const others = tabs.filter((t) => t.id !== activeId);
  const clean = tabs.filter((t) => !t.dirty);
  return (
    <div className="flex min-w-0 flex-1 items-center gap-1">
      <div
        role="tablist"
        aria-label="Open tabs"
        className="flex min-w-0 items-center gap-1 overflow-x-auto py-1 [scrollbar-width:none]"
      >
        {tabs.map((t) => (
          <Chip key={t.id} tab={t} active={t.id === activeId} />
        ))}
      </div>
      <IconButton size="sm" label="New tab" onClick={() => store.newRequest()}>
        <Plus size={15} />
      </IconButton>
      <MenuButton label="Tab actions" icon={<ChevronDown size={15} />} align="start">
        <DropdownMenu.Sub>
          <DropdownMenu.SubTrigger disabled={closed.length === 0} className={menuItem}>
            Recently closed
            <ChevronDown size={13} className="ml-auto -rotate-90" />
          </DropdownMenu.SubTrigger>
          <DropdownMenu.Portal>
            <DropdownMenu.SubContent className={clsx(menuContent, "max-w-xs")} sideOffset={4}>
              {closed.map((t, i) => (
                <DropdownMenu.Item key={t.id} className={menuItem} onSelect={() => store.reopenTabs([t])}>
                  <MethodBadge method={t.draft.method} />
                  <span className="min-w-0 flex-1 truncate">{closedTabName(t)}</span>
                  {i === 0 && <span className="ml-3 text-xs text-slate-500 dark:text-slate-400">{hint("ShiftT")}</span>}
                </DropdownMenu.Item>
              ))}
            </DropdownMenu.SubContent>
          </DropdownMenu.Portal>
        </DropdownMenu.Sub>
        <DropdownMenu.Separator className="my-1 h-px bg-slate-200 dark:bg-slate-700" />
        <DropdownMenu.Item
          disabled={!activeId}
          className={menuItem}
          onSelect={() => activeId && store.duplicateTab(activeId)}
        >
          Duplicate tab
        </DropdownMenu.Item>
        <DropdownMenu.Item
          disabled={!activeId}
          className={menuItem}
          onSelect={() => activeId && store.closeTabs([activeId])}
        >
          Close tab
          <span className="ml-auto pl-4 text-xs text-slate-500 dark:text-slate-400">{hint("W")}</span>
        </DropdownMenu.Item>
        <DropdownMenu.Item
          disabled={others.length === 0 || !activeId}
          className={menuItem}
          onSelect={() => store.closeTabs(others.map((t) => t.id))}
        >
          Close other tabs
        </DropdownMenu.Item>
        <DropdownMenu.Item
          disabled={clean.length === 0}
          className={menuItem}
          onSelect={() => store.closeTabs(clean.map((t) => t.id))}
        >
          Close saved tabs
        </DropdownMenu.Item>
        <DropdownMenu.Item
          disabled={tabs.length === 0}
          className={menuItem}
          onSelect={() => store.closeTabs(tabs.map((t) => t.id))}
        >
          Close all tabs
        </DropdownMenu.Item>
      </MenuButton>
    </div>
  );
}

// One chip per open tab, "New tab" and the "Tab actions" menu.
import { useEffect, useRef } from "react";
import { DropdownMenu } from "radix-ui";
import { ChevronDown, Plus, X } from "lucide-react";
import clsx from "clsx";
import type { Tab } from "../../core";
import { useStore } from "../../app/store";
import { IconButton, MethodBadge, focusRing, menuContent, menuItem } from "./ui";

const isMac = typeof navigator !== "undefined" && /Mac|iPhone|iPad/.test(navigator.platform);
export const hint = (keys: "W" | "ShiftT") => (isMac ? (keys === "W" ? "⌘W" : "⇧⌘T") : keys === "W" ? "Ctrl+W" : "Shift+Ctrl+T");

export function closedTabName(t: Tab): string {
  if (t.name.trim() !== "" && t.name !== "Untitled") return t.name;
  return t.draft.url.trim() !== "" ? t.draft.url : "Untitled";
}

function Chip({ tab, active }: { tab: Tab; active: boolean }) {
  const store = useStore();
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (active) ref.current?.scrollIntoView({ block: "nearest", inline: "nearest" });
  }, [active]);
  return (
    <div
      ref={ref}
      role="tab"
      aria-selected={active}
      tabIndex={active ? 0 : -1}
      onClick={() => store.focusTab(tab.id)}
      onKeyDown={(e) => (e.key === "Enter" || e.key === " ") && store.focusTab(tab.id)}
      onAuxClick={(e) => {
        if (e.button === 1) {
          e.preventDefault();
          store.closeTabs([tab.id]);
        }
      }}
      className={clsx(
        "group flex h-8 max-w-[14rem] shrink-0 cursor-default items-center gap-1.5 rounded-md border pr-1 pl-2 text-sm select-none",
        active
          ? "border-slate-300 bg-white text-slate-900 shadow-sm dark:border-slate-700 dark:bg-slate-800 dark:text-white"
          : "border-transparent text-slate-600 hover:bg-slate-100 dark:text-slate-400 dark:hover:bg-slate-800/60",
        focusRing,
      )}
    >
      <MethodBadge method={tab.draft.method} />
      <span className="min-w-0 truncate">{tab.name}</span>
      {tab.dirty && <span title="Unsaved changes" className="h-1.5 w-1.5 shrink-0 rounded-full bg-amber-500" />}
      <button
        type="button"
        aria-label={`Close ${tab.name}`}
        onClick={(e) => {
          e.stopPropagation();
          store.closeTabs([tab.id]);
        }}
        className={clsx("flex h-5 w-5 shrink-0 items-center justify-center rounded text-slate-400 hover:bg-slate-200 hover:text-slate-700 dark:hover:bg-slate-700 dark:hover:text-white", focusRing)}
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
      <div role="tablist" aria-label="Open tabs" className="flex min-w-0 items-center gap-1 overflow-x-auto py-1 [scrollbar-width:none]">
        {tabs.map((t) => (
          <Chip key={t.id} tab={t} active={t.id === activeId} />
        ))}
      </div>
      <IconButton size="sm" label="New tab" onClick={() => store.newRequest()}>
        <Plus size={15} />
      </IconButton>
      <DropdownMenu.Root>
        <DropdownMenu.Trigger asChild>
          <IconButton size="sm" label="Tab actions">
            <ChevronDown size={15} />
          </IconButton>
        </DropdownMenu.Trigger>
        <DropdownMenu.Portal>
          <DropdownMenu.Content align="start" sideOffset={4} className={menuContent}>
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
            <DropdownMenu.Item disabled={!activeId} className={menuItem} onSelect={() => activeId && store.duplicateTab(activeId)}>
              Duplicate tab
            </DropdownMenu.Item>
            <DropdownMenu.Item disabled={!activeId} className={menuItem} onSelect={() => activeId && store.closeTabs([activeId])}>
              Close tab
              <span className="ml-auto pl-4 text-xs text-slate-500 dark:text-slate-400">{hint("W")}</span>
            </DropdownMenu.Item>
            <DropdownMenu.Item disabled={others.length === 0 || !activeId} className={menuItem} onSelect={() => store.closeTabs(others.map((t) => t.id))}>
              Close other tabs
            </DropdownMenu.Item>
            <DropdownMenu.Item disabled={clean.length === 0} className={menuItem} onSelect={() => store.closeTabs(clean.map((t) => t.id))}>
              Close saved tabs
            </DropdownMenu.Item>
            <DropdownMenu.Item disabled={tabs.length === 0} className={menuItem} onSelect={() => store.closeTabs(tabs.map((t) => t.id))}>
              Close all tabs
            </DropdownMenu.Item>
          </DropdownMenu.Content>
        </DropdownMenu.Portal>
      </DropdownMenu.Root>
    </div>
  );
}

// Settings: Appearance, Keyboard shortcuts and Account.
import { lazy, Suspense, useSyncExternalStore } from "react";
import clsx from "clsx";
import { focusRing } from "../../ui";

export const SECTIONS = ["Appearance", "Keyboard shortcuts", "Account"] as const;
export type Section = (typeof SECTIONS)[number];

let section: Section = "Appearance";
const listeners = new Set<() => void>();
export function setSection(s: Section) {
  section = s;
  for (const l of listeners) l();
}
export function useSection(): Section {
  return useSyncExternalStore(
    (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    () => section,
  );
}

export const SHORTCUT_ROWS: [string, string][] = [
  ["Send", "⌘↵"],
  ["Save", "⌘S"],
  ["Search", "⌘K"],
  ["Focus URL", "⌘L"],
  ["New request", "⌘T"],
  ["Close tab", "⌘W"],
  ["Reopen closed tab", "⇧⌘T"],
  ["Shortcuts", "?"],
];
export const SHORTCUTS_NOTE = "Ctrl does the same as ⌘.";

export function SettingsSections({ onChoose, underline }: { onChoose?: () => void; underline?: boolean }) {
  const current = useSection();
  // Two looks of one list: underline tabs on narrow windows, a column in the sidebar.
  const look = underline
    ? {
        nav: "flex gap-1",
        button: "-mb-px h-10 border-b-2 px-3 text-sm whitespace-nowrap",
        on: "border-indigo-600 font-medium text-slate-900 dark:border-indigo-400 dark:text-white",
        off: "border-transparent text-slate-600 dark:text-slate-400",
      }
    : {
        nav: "flex flex-col gap-0.5 px-1.5",
        button: "flex h-8 items-center rounded-md px-2 text-left text-sm",
        on: "bg-indigo-50 font-medium text-indigo-900 dark:bg-indigo-500/15 dark:text-indigo-100",
        off: "text-slate-700 hover:bg-slate-100 dark:text-slate-300 dark:hover:bg-slate-800/70",
      };
  return (
    <nav aria-label="Settings sections" className={look.nav}>
      {SECTIONS.map((s) => (
        <button
          key={s}
          type="button"
          aria-current={s === current ? "page" : undefined}
          onClick={() => {
            setSection(s);
            onChoose?.();
          }}
          className={clsx(look.button, s === current ? look.on : look.off, focusRing)}
        >
          {s}
        </button>
      ))}
    </nav>
  );
}

// The page itself loads the first time Settings is opened.
const Page = lazy(() => import("./settingsPage").then((m) => ({ default: m.SettingsPage })));

export function SettingsPage() {
  return (
    <Suspense fallback={null}>
      <Page />
    </Suspense>
  );
}

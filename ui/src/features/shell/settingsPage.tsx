// The Settings page: Appearance, Keyboard shortcuts and Account.
import { ToggleGroup } from "radix-ui";
import clsx from "clsx";
import { AccountSettingsSection } from "../account";
import { focusRing, setAppearance, useAppearance, type Appearance } from "../../ui";
import { SHORTCUT_ROWS, SHORTCUTS_NOTE, useSection } from "./settings";

export function ShortcutsTable() {
  return (
    <>
      <p className="mb-3 text-sm text-slate-600 dark:text-slate-400">{SHORTCUTS_NOTE}</p>
      <table className="w-full max-w-md text-sm">
        <thead>
          <tr className="border-b border-slate-200 text-left text-xs text-slate-500 dark:border-slate-800 dark:text-slate-400">
            <th className="py-1.5 font-medium">Action</th>
            <th className="py-1.5 font-medium">Keys</th>
          </tr>
        </thead>
        <tbody>
          {SHORTCUT_ROWS.map(([action, keys]) => (
            <tr key={action} className="border-b border-slate-100 dark:border-slate-800/70">
              <td className="py-1.5">{action}</td>
              <td className="py-1.5 font-mono">{keys}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </>
  );
}

function AppearanceRow() {
  const value = useAppearance();
  return (
    <div className="flex flex-wrap items-center justify-between gap-4 rounded-lg border border-slate-200 p-4 dark:border-slate-800">
      <div>
        <p className="text-sm font-medium">Theme</p>
        <p className="text-xs text-slate-500 dark:text-slate-400">Stored on this computer.</p>
      </div>
      <ToggleGroup.Root
        type="single"
        aria-label="Theme"
        value={value}
        onValueChange={(v) => v && setAppearance(v as Appearance)}
        className="inline-flex rounded-md border border-slate-300 p-0.5 dark:border-slate-700"
      >
        {(["light", "dark", "system"] as const).map((v) => (
          <ToggleGroup.Item
            key={v}
            value={v}
            className={clsx(
              "h-7 rounded px-3 text-sm text-slate-600 data-[state=on]:bg-indigo-600 data-[state=on]:text-white dark:text-slate-300",
              focusRing,
            )}
          >
            {v === "light" ? "Light" : v === "dark" ? "Dark" : "System"}
          </ToggleGroup.Item>
        ))}
      </ToggleGroup.Root>
    </div>
  );
}

export function SettingsPage() {
  const current = useSection();
  return (
    <section aria-label="Settings" className="h-full overflow-auto px-6 py-5">
      <h1 className="mb-4 text-lg font-semibold">{current}</h1>
      {current === "Appearance" && <AppearanceRow />}
      {current === "Keyboard shortcuts" && <ShortcutsTable />}
      {current === "Account" && <AccountSettingsSection />}
    </section>
  );
}

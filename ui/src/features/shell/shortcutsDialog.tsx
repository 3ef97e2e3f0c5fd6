// The keyboard shortcuts dialog ("?").
import { Dialog } from "radix-ui";
import { useStore } from "../../store-react";
import { dialogContent, dialogOverlay, Kbd } from "../../ui";
import { SHORTCUT_ROWS, SHORTCUTS_NOTE } from "./settings";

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

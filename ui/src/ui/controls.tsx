// Composed controls: a select over a fixed list, a menu behind an icon
// button, and a confirmation dialog.
import type { ReactNode } from "react";
import { AlertDialog, DropdownMenu, Select } from "radix-ui";
import { ChevronDown } from "lucide-react";
import clsx from "clsx";
import { Button, IconButton, dialogContent, dialogOverlay, menuContent, menuItem, selectTrigger } from "./kit";

export interface SimpleSelectProps {
  label: string;
  value: string;
  /** [value, text] in the order shown */
  options: readonly (readonly [string, string])[];
  onChange: (value: string) => void;
  className?: string;
  chevronClassName?: string;
  itemClassName?: (value: string) => string;
}

export function SimpleSelect({
  label,
  value,
  options,
  onChange,
  className,
  chevronClassName,
  itemClassName,
}: SimpleSelectProps) {
  return (
    <Select.Root value={value} onValueChange={onChange}>
      <Select.Trigger aria-label={label} className={clsx(selectTrigger, className)}>
        <Select.Value />
        <ChevronDown size={14} className={chevronClassName} />
      </Select.Trigger>
      <Select.Portal>
        <Select.Content className={menuContent} position="popper" sideOffset={4}>
          <Select.Viewport>
            {options.map(([v, text]) => (
              <Select.Item key={v} value={v} className={clsx(menuItem, itemClassName?.(v))}>
                <Select.ItemText>{text}</Select.ItemText>
              </Select.Item>
            ))}
          </Select.Viewport>
        </Select.Content>
      </Select.Portal>
    </Select.Root>
  );
}

/** An icon button that opens a menu; `children` are the menu's items. */
export function MenuButton({
  label,
  icon,
  align,
  children,
}: {
  label: string;
  icon: ReactNode;
  align: "start" | "end";
  children: ReactNode;
}) {
  return (
    <DropdownMenu.Root>
      <DropdownMenu.Trigger asChild>
        <IconButton label={label} size="sm">
          {icon}
        </IconButton>
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content align={align} sideOffset={4} className={menuContent}>
          {children}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

export interface ConfirmDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: string;
  text: ReactNode;
  /** the label of the button that goes ahead */
  button: string;
  onConfirm: () => void;
}

export function ConfirmDialog({ open, onOpenChange, title, text, button, onConfirm }: ConfirmDialogProps) {
  return (
    <AlertDialog.Root open={open} onOpenChange={onOpenChange}>
      <AlertDialog.Portal>
        <AlertDialog.Overlay className={dialogOverlay} />
        <AlertDialog.Content className={dialogContent}>
          <AlertDialog.Title className="text-base font-semibold break-words">{title}</AlertDialog.Title>
          <AlertDialog.Description className="mt-2 text-sm text-slate-600 dark:text-slate-300">
            {text}
          </AlertDialog.Description>
          <div className="mt-5 flex justify-end gap-2">
            <AlertDialog.Cancel asChild>
              <Button>Cancel</Button>
            </AlertDialog.Cancel>
            <AlertDialog.Action asChild>
              <Button variant="danger" onClick={onConfirm}>
                {button}
              </Button>
            </AlertDialog.Action>
          </div>
        </AlertDialog.Content>
      </AlertDialog.Portal>
    </AlertDialog.Root>
  );
}

// Composed controls: a select over a fixed list and a menu behind an icon
// button. The confirmation dialog is in ConfirmDialog.tsx.
import { useCallback, useState, type ReactNode } from "react";
import { DropdownMenu, Select } from "radix-ui";
import { ChevronDown } from "lucide-react";
import clsx from "clsx";
import { IconButton, menuContent, menuItem, selectTrigger } from "./kit";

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

/**
 * State for a Radix select whose list is built only once the trigger is
 * approached (pointer over it, focus) or opened. Radix renders a closed list
 * into a detached fragment at mount, three commits per select, which held
 * back the first screen; the trigger shows the chosen text itself meanwhile.
 * Focus is enough for typing to pick an item on the closed trigger.
 */
export function useSelectList() {
  const [open, onOpenChange] = useState(false);
  const [near, setNear] = useState(false);
  const approach = useCallback(() => setNear(true), []);
  return {
    root: { open, onOpenChange },
    trigger: { onPointerEnter: approach, onFocus: approach },
    listed: near || open,
  };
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
  const { root, trigger, listed } = useSelectList();
  return (
    <Select.Root value={value} onValueChange={onChange} {...root}>
      <Select.Trigger aria-label={label} className={clsx(selectTrigger, className)} {...trigger}>
        <Select.Value>{options.find(([v]) => v === value)?.[1]}</Select.Value>
        <ChevronDown size={14} className={chevronClassName} />
      </Select.Trigger>
      {listed && (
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
      )}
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

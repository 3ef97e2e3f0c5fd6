// Composed controls: a select over a fixed list and a menu behind an icon
// button. The confirmation dialog is in ConfirmDialog.tsx.
import { useLayoutEffect, useRef, useState, type ButtonHTMLAttributes, type ReactNode } from "react";
import { flushSync } from "react-dom";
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
 * A Radix select costs the first screen more than anything else of its size
 * (a root, a popper, a hidden native select, three commits), so until one is
 * approached its trigger is a plain button that looks the same: the pointer
 * coming over it, the keyboard's focus or a touch mounts the select, which
 * takes over the focus (and, after a touch, opens). The pointer mounts it at
 * once, so the press that follows reaches the real trigger.
 */
export function useLazySelect() {
  const [open, onOpenChange] = useState(false);
  const [mounted, setMounted] = useState(false);
  const ref = useRef<HTMLButtonElement>(null);
  const focusOnMount = useRef(false);
  const touching = useRef(false);
  useLayoutEffect(() => {
    if (!mounted || !focusOnMount.current) return;
    focusOnMount.current = false;
    ref.current?.focus();
  }, [mounted]);
  const standIn: ButtonHTMLAttributes<HTMLButtonElement> = {
    type: "button",
    role: "combobox",
    "aria-expanded": false,
    "aria-autocomplete": "none",
    onPointerEnter(e) {
      if (e.pointerType !== "touch") flushSync(() => setMounted(true));
    },
    onPointerDown(e) {
      touching.current = e.pointerType === "touch";
    },
    onFocus() {
      // A touch's focus comes before its click: the click mounts and opens.
      if (touching.current) return;
      focusOnMount.current = true;
      setMounted(true);
    },
    onClick() {
      touching.current = false;
      focusOnMount.current = true;
      setMounted(true);
      onOpenChange(true);
    },
  };
  return { mounted, root: { open, onOpenChange }, trigger: { ref }, standIn };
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
  const { mounted, root, trigger, standIn } = useLazySelect();
  const text = options.find(([v]) => v === value)?.[1];
  const chevron = <ChevronDown size={14} className={chevronClassName} />;
  if (!mounted)
    return (
      <button {...standIn} aria-label={label} className={clsx(selectTrigger, className)}>
        <span>{text}</span>
        {chevron}
      </button>
    );
  return (
    <Select.Root value={value} onValueChange={onChange} {...root}>
      <Select.Trigger aria-label={label} className={clsx(selectTrigger, className)} {...trigger}>
        <Select.Value>{text}</Select.Value>
        {chevron}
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

/**
 * A menu or popover mounted on its first opening, open: until then its
 * trigger is a plain button of the same looks. Most are never opened, and
 * each root costs the first screen. A menu opens on the press, as a Radix
 * menu trigger does, or on Enter, Space or the down arrow; a popover on the
 * click.
 */
export function useLazyPopup(opensOn: "press" | "click") {
  const [mounted, setMounted] = useState(false);
  const standIn: ButtonHTMLAttributes<HTMLButtonElement> =
    opensOn === "click"
      ? { "aria-haspopup": "dialog", "aria-expanded": false, onClick: () => setMounted(true) }
      : {
          "aria-haspopup": "menu",
          "aria-expanded": false,
          onPointerDown(e) {
            if (e.button !== 0 || e.ctrlKey) return;
            e.preventDefault(); // the focus goes to the menu, as from the real trigger
            setMounted(true);
          },
          onKeyDown(e) {
            if (e.key !== "Enter" && e.key !== " " && e.key !== "ArrowDown") return;
            e.preventDefault();
            setMounted(true);
          },
        };
  return { mounted, standIn };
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
  const { mounted, standIn } = useLazyPopup("press");
  if (!mounted)
    return (
      <IconButton label={label} size="sm" {...standIn}>
        {icon}
      </IconButton>
    );
  return (
    <DropdownMenu.Root defaultOpen>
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

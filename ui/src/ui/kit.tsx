// Small building blocks shared by every screen: buttons, fields, menus.
import { forwardRef, type ButtonHTMLAttributes, type InputHTMLAttributes, type ReactNode } from "react";
import { Checkbox } from "radix-ui";
import { Check, LoaderCircle } from "lucide-react";
import clsx from "clsx";
import { methodColourClass, methodLabel } from "./badges";

export const focusRing =
  "outline-none focus-visible:ring-2 focus-visible:ring-indigo-500/70 focus-visible:ring-offset-1 focus-visible:ring-offset-white dark:focus-visible:ring-offset-[#0b0f17]";

type Variant = "primary" | "secondary" | "ghost" | "danger" | "link";

const variants: Record<Variant, string> = {
  primary: "bg-indigo-600 text-white hover:bg-indigo-500 disabled:bg-indigo-600/50",
  secondary:
    "border border-slate-300 bg-white text-slate-800 hover:bg-slate-50 dark:border-slate-700 dark:bg-slate-900 dark:text-slate-100 dark:hover:bg-slate-800",
  ghost:
    "text-slate-600 hover:bg-slate-100 hover:text-slate-900 dark:text-slate-300 dark:hover:bg-slate-800 dark:hover:text-white",
  danger: "bg-red-600 text-white hover:bg-red-500",
  link: "text-indigo-600 hover:underline disabled:text-slate-400 disabled:no-underline dark:text-indigo-400 dark:disabled:text-slate-500",
};

// "lg" is the size of the account screens' forms.
const sizes = { sm: "h-7 px-2 text-xs", md: "h-8 px-3 text-sm", lg: "h-9 px-4 text-sm" } as const;

export function Spinner({ className }: { className?: string }) {
  return <LoaderCircle aria-hidden="true" className={clsx("size-4 animate-spin", className)} />;
}

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: Variant;
  size?: keyof typeof sizes;
  /** Shows a spinner before the label while the button's work runs. */
  spinning?: boolean;
}

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = "secondary", size = "md", spinning = false, className, type = "button", children, ...rest },
  ref,
) {
  return (
    <button
      ref={ref}
      type={type}
      className={clsx(
        variant === "link"
          ? "rounded-sm font-medium disabled:cursor-not-allowed"
          : [
              "inline-flex shrink-0 items-center justify-center gap-1.5 rounded-md font-medium whitespace-nowrap transition-colors select-none disabled:cursor-not-allowed disabled:opacity-50",
              sizes[size],
            ],
        variants[variant],
        focusRing,
        className,
      )}
      {...rest}
    >
      {spinning && <Spinner />}
      {children}
    </button>
  );
});

export const IconButton = forwardRef<HTMLButtonElement, ButtonProps & { label: string }>(function IconButton(
  { label, className, ...rest },
  ref,
) {
  return (
    <Button
      ref={ref}
      variant="ghost"
      aria-label={label}
      className={clsx("!px-0 w-8", rest.size === "sm" && "w-7", className)}
      {...rest}
    />
  );
});

export const TextInput = forwardRef<HTMLInputElement, InputHTMLAttributes<HTMLInputElement> & { mono?: boolean }>(
  function TextInput({ className, mono, ...rest }, ref) {
    return (
      <input
        ref={ref}
        className={clsx(
          "h-8 w-full min-w-0 rounded-md border border-slate-300 bg-white px-2 text-sm text-slate-900 placeholder:text-slate-500 dark:border-slate-700 dark:bg-slate-950 dark:text-slate-100 dark:placeholder:text-slate-400",
          "focus:border-indigo-500 focus:ring-2 focus:ring-indigo-500/30 focus:outline-none",
          mono && "font-mono text-[13px]",
          className,
        )}
        {...rest}
      />
    );
  },
);

export function MethodBadge({ method, className }: { method: string; className?: string }) {
  const label = methodLabel(method);
  return (
    <span
      title={label !== method ? method : undefined}
      className={clsx(
        "inline-block shrink-0 font-mono text-[11px] font-bold tracking-tight",
        methodColourClass(method),
        className,
      )}
    >
      {label}
    </span>
  );
}

export const menuContent =
  "z-50 min-w-[12rem] rounded-lg border border-slate-200 bg-white p-1 text-sm text-slate-800 shadow-xl dark:border-slate-700 dark:bg-slate-900 dark:text-slate-100";
export const menuItem =
  "flex h-8 cursor-default items-center gap-2 rounded-md px-2 outline-none select-none data-[disabled]:pointer-events-none data-[disabled]:opacity-40 data-[highlighted]:bg-slate-100 dark:data-[highlighted]:bg-slate-800";
export const dialogOverlay = "fixed inset-0 z-40 bg-slate-950/40 backdrop-blur-[1px]";
export const dialogContent =
  "fixed top-1/2 left-1/2 z-50 w-[min(92vw,28rem)] -translate-x-1/2 -translate-y-1/2 rounded-xl border border-slate-200 bg-white p-5 text-slate-900 shadow-2xl outline-none dark:border-slate-700 dark:bg-slate-900 dark:text-slate-100";
export const selectTrigger =
  "inline-flex h-8 items-center justify-between gap-1 rounded-md border border-slate-300 bg-white px-2 text-sm text-slate-800 disabled:opacity-50 dark:border-slate-700 dark:bg-slate-950 dark:text-slate-100";

export function Kbd({ children }: { children: ReactNode }) {
  return (
    <kbd className="rounded border border-slate-300 bg-slate-50 px-1.5 py-0.5 font-mono text-xs text-slate-700 dark:border-slate-600 dark:bg-slate-800 dark:text-slate-300">
      {children}
    </kbd>
  );
}

export function CheckBox({
  checked,
  label,
  onChange,
}: {
  checked: boolean;
  label: string;
  onChange: (v: boolean) => void;
}) {
  return (
    <Checkbox.Root
      aria-label={label}
      checked={checked}
      onCheckedChange={(c) => onChange(c === true)}
      className={clsx(
        "flex h-4 w-4 shrink-0 items-center justify-center rounded border border-slate-400 bg-white data-[state=checked]:border-indigo-600 data-[state=checked]:bg-indigo-600 dark:border-slate-500 dark:bg-slate-900",
        focusRing,
      )}
    >
      <Checkbox.Indicator>
        <Check size={12} strokeWidth={3} className="text-white" />
      </Checkbox.Indicator>
    </Checkbox.Root>
  );
}

// Small building blocks shared by the account screens.
import { forwardRef, useId, useState } from "react";
import clsx from "clsx";
import { Eye, EyeOff, LoaderCircle } from "lucide-react";

export const focusRing =
  "outline-none focus-visible:ring-2 focus-visible:ring-blue-500/60 focus-visible:ring-offset-1 focus-visible:ring-offset-white dark:focus-visible:ring-offset-slate-950";

export function Spinner({ className }: { className?: string }) {
  return <LoaderCircle aria-hidden="true" className={clsx("size-4 animate-spin", className)} />;
}

type ButtonProps = React.ButtonHTMLAttributes<HTMLButtonElement> & {
  variant?: "primary" | "secondary" | "link";
  spinning?: boolean;
};

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = "primary", spinning = false, className, children, type = "button", ...rest },
  ref,
) {
  return (
    <button
      ref={ref}
      type={type}
      className={clsx(
        focusRing,
        variant === "link"
          ? "rounded-sm font-medium text-blue-600 hover:underline disabled:cursor-not-allowed disabled:text-slate-400 disabled:no-underline dark:text-blue-400 dark:disabled:text-slate-500"
          : "inline-flex h-9 items-center justify-center gap-2 rounded-md px-4 text-sm font-medium transition-colors disabled:cursor-not-allowed",
        variant === "primary" &&
          "bg-blue-600 text-white hover:bg-blue-700 disabled:bg-blue-600/50 dark:bg-blue-500 dark:hover:bg-blue-400 dark:disabled:bg-blue-500/40",
        variant === "secondary" &&
          "border border-slate-300 bg-white text-slate-900 hover:bg-slate-50 disabled:opacity-50 dark:border-slate-700 dark:bg-slate-900 dark:text-slate-100 dark:hover:bg-slate-800",
        className,
      )}
      {...rest}
    >
      {spinning && <Spinner />}
      {children}
    </button>
  );
});

const inputClass = clsx(
  "h-9 w-full rounded-md border border-slate-300 bg-white px-3 text-sm text-slate-900 placeholder:text-slate-400",
  "outline-none focus-visible:border-blue-500 focus-visible:ring-2 focus-visible:ring-blue-500/40",
  "disabled:opacity-50 dark:border-slate-700 dark:bg-slate-900 dark:text-slate-100",
);

type FieldProps = React.InputHTMLAttributes<HTMLInputElement> & { label: string; hint?: string };

export const TextField = forwardRef<HTMLInputElement, FieldProps>(function TextField(
  { label, hint, className, ...rest },
  ref,
) {
  const id = useId();
  return (
    <div className={clsx("flex flex-col gap-1.5", className)}>
      <label htmlFor={id} className="text-sm font-medium text-slate-700 dark:text-slate-300">
        {label}
      </label>
      <input ref={ref} id={id} aria-describedby={hint ? id + "-hint" : undefined} className={inputClass} {...rest} />
      {hint && (
        <p id={id + "-hint"} className="text-xs text-slate-500 dark:text-slate-400">
          {hint}
        </p>
      )}
    </div>
  );
});

export const PasswordField = forwardRef<HTMLInputElement, Omit<FieldProps, "type">>(function PasswordField(
  { label, hint, className, ...rest },
  ref,
) {
  const id = useId();
  const [shown, setShown] = useState(false);
  return (
    <div className={clsx("flex flex-col gap-1.5", className)}>
      <label htmlFor={id} className="text-sm font-medium text-slate-700 dark:text-slate-300">
        {label}
      </label>
      <div className="relative">
        <input
          ref={ref}
          id={id}
          type={shown ? "text" : "password"}
          aria-describedby={hint ? id + "-hint" : undefined}
          className={clsx(inputClass, "pr-10")}
          {...rest}
        />
        <button
          type="button"
          aria-label={shown ? "Hide password" : "Show password"}
          aria-pressed={shown}
          onClick={() => setShown((value) => !value)}
          className={clsx(
            focusRing,
            "absolute top-1/2 right-1 flex size-7 -translate-y-1/2 items-center justify-center rounded text-slate-500 hover:text-slate-800 dark:text-slate-400 dark:hover:text-slate-100",
          )}
        >
          {shown ? <EyeOff aria-hidden="true" className="size-4" /> : <Eye aria-hidden="true" className="size-4" />}
        </button>
      </div>
      {hint && (
        <p id={id + "-hint"} className="text-xs text-slate-500 dark:text-slate-400">
          {hint}
        </p>
      )}
    </div>
  );
});

// The dialog's error line keeps its height, so a message does not move the form.
export function ErrorLine({ message }: { message: string }) {
  return (
    <p role={message ? "alert" : undefined} className="min-h-5 text-sm text-red-600 dark:text-red-400">
      {message}
    </p>
  );
}

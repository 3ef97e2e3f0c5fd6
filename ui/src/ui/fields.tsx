// Labelled form fields of the dialogs (the account's forms among them).
import { forwardRef, useId, useState, type InputHTMLAttributes } from "react";
import clsx from "clsx";
import { Eye, EyeOff } from "lucide-react";
import { focusRing } from "./kit";

const inputClass = clsx(
  "h-9 w-full rounded-md border border-slate-300 bg-white px-3 text-sm text-slate-900 placeholder:text-slate-500",
  "outline-none focus-visible:border-indigo-500 focus-visible:ring-2 focus-visible:ring-indigo-500/40",
  "disabled:opacity-50 dark:border-slate-700 dark:bg-slate-900 dark:text-slate-100",
);

type FieldProps = InputHTMLAttributes<HTMLInputElement> & { label: string; hint?: string };

function Hint({ id, hint }: { id: string; hint: string | undefined }) {
  if (!hint) return null;
  return (
    <p id={id + "-hint"} className="text-xs text-slate-500 dark:text-slate-400">
      {hint}
    </p>
  );
}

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
      <Hint id={id} hint={hint} />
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
      <Hint id={id} hint={hint} />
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

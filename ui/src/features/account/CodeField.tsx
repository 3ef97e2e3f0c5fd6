// The six-box field of the e-mail code. The code is one string of up to six
// digits; the boxes show it position by position, so removing a digit closes
// the gap behind it.
import { forwardRef, useImperativeHandle, useLayoutEffect, useRef } from "react";
import clsx from "clsx";

export const codeLength = 6;

export type CodeFieldHandle = {
  // Focuses the first empty box, or the last one when the code is whole.
  focusFirstEmpty: () => void;
  focusFirst: () => void;
};

type Props = {
  value: string;
  onChange: (code: string) => void;
  // Called when an edit leaves six digits in the field.
  onComplete?: () => void;
  disabled?: boolean;
  invalid?: boolean;
};

export function digitsOf(text: string): string {
  return text.replace(/\D+/g, "");
}

// Puts pasted or autofilled digits into the code from box `at` on. A text with
// a whole code replaces the code; a shorter one overwrites from the box.
export function fillCode(code: string, at: number, text: string): { code: string; next: number } | null {
  const digits = digitsOf(text);
  if (digits === "") return null;
  if (digits.length >= codeLength) return { code: digits.slice(0, codeLength), next: codeLength - 1 };
  const start = Math.min(at, code.length);
  const merged = (code.slice(0, start) + digits + code.slice(start + digits.length)).slice(0, codeLength);
  return { code: merged, next: Math.min(start + digits.length, codeLength - 1) };
}

export const CodeField = forwardRef<CodeFieldHandle, Props>(function CodeField(
  { value, onChange, onComplete, disabled = false, invalid = false },
  ref,
) {
  const boxes = useRef<(HTMLInputElement | null)[]>([]);
  const code = digitsOf(value).slice(0, codeLength);

  const focusBox = (index: number) => {
    const box = boxes.current[Math.max(0, Math.min(codeLength - 1, index))];
    box?.focus();
    box?.select();
  };

  useImperativeHandle(ref, () => ({
    focusFirstEmpty: () => focusBox(Math.min(code.length, codeLength - 1)),
    focusFirst: () => focusBox(0),
  }));

  // The box to focus once the new value has rendered (so its content can be selected).
  const pendingFocus = useRef<number | null>(null);
  useLayoutEffect(() => {
    if (pendingFocus.current === null) return;
    const index = pendingFocus.current;
    pendingFocus.current = null;
    focusBox(index);
  });

  // A code that becomes whole, or arrives whole, hands over to the password;
  // retyping a digit of a whole code moves on through the boxes instead.
  const commit = (next: string, focus: number, whole = false) => {
    onChange(next);
    if (next.length === codeLength && (whole || code.length < codeLength)) {
      onComplete?.();
      return;
    }
    focusBox(focus);
    if (next !== code) pendingFocus.current = focus;
  };

  const typeDigit = (index: number, digit: string) => {
    const at = Math.min(index, code.length);
    const next = (code.slice(0, at) + digit + code.slice(at + 1)).slice(0, codeLength);
    commit(next, at + 1);
  };

  const insertText = (index: number, text: string) => {
    const filled = fillCode(code, index, text);
    if (filled) commit(filled.code, filled.next, digitsOf(text).length >= codeLength);
  };

  const onKeyDown = (index: number, event: React.KeyboardEvent<HTMLInputElement>) => {
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    if (/^\d$/.test(event.key)) {
      event.preventDefault();
      typeDigit(index, event.key);
    } else if (event.key === "Backspace") {
      event.preventDefault();
      if (index < code.length) {
        commit(code.slice(0, index) + code.slice(index + 1), index);
      } else if (index > 0) {
        const previous = Math.min(index, code.length) - 1;
        if (previous >= 0) commit(code.slice(0, previous) + code.slice(previous + 1), previous);
        else focusBox(0);
      }
    } else if (event.key === "ArrowLeft") {
      event.preventDefault();
      focusBox(index - 1);
    } else if (event.key === "ArrowRight") {
      event.preventDefault();
      focusBox(index + 1);
    } else if (event.key.length === 1) {
      // Letters, spaces and hyphens never enter the code.
      event.preventDefault();
    }
  };

  return (
    <div role="group" aria-label="6-digit code" className="grid grid-cols-6 gap-2">
      {Array.from({ length: codeLength }, (_, index) => (
        <input
          key={index}
          ref={(element) => {
            boxes.current[index] = element;
          }}
          aria-label={`Digit ${index + 1} of ${codeLength}`}
          aria-invalid={invalid || undefined}
          inputMode="numeric"
          // The first box takes an autofilled one-time code whole.
          autoComplete={index === 0 ? "one-time-code" : "off"}
          disabled={disabled}
          value={code[index] ?? ""}
          onKeyDown={(event) => onKeyDown(index, event)}
          onPaste={(event) => {
            event.preventDefault();
            insertText(index, event.clipboardData.getData("text"));
          }}
          onChange={(event) => {
            // Input that bypasses the keys (autofill, input methods).
            const text = event.target.value;
            if (text === "") {
              if (index < code.length) commit(code.slice(0, index) + code.slice(index + 1), index);
              return;
            }
            const current = code[index] ?? "";
            const added = text.startsWith(current) && text.length > current.length ? text.slice(current.length) : text;
            if (digitsOf(added).length === 1 && digitsOf(text).length < codeLength) typeDigit(index, digitsOf(added));
            else insertText(index, text);
          }}
          onFocus={(event) => event.target.select()}
          className={clsx(
            "h-12 w-full min-w-0 rounded-md border bg-white text-center font-mono text-lg text-slate-900 outline-none transition-colors",
            "focus-visible:border-blue-500 focus-visible:ring-2 focus-visible:ring-blue-500/40",
            "disabled:cursor-not-allowed disabled:opacity-50 dark:bg-slate-900 dark:text-slate-100",
            invalid ? "border-red-500 dark:border-red-500" : "border-slate-300 dark:border-slate-700",
          )}
        />
      ))}
    </div>
  );
});

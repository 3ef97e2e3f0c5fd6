// The screens that stand before the shell: loading and the start-up error.
import { ErrorCode, type NativeError } from "../core";

export function LoadingScreen() {
  return (
    <div role="status" aria-label="Loading" className="fixed inset-0 flex items-center justify-center">
      <img src="/brand/loader.svg" width={56} height={56} alt="" />
    </div>
  );
}

export const LOCKED_TEXT =
  "Your collections are safe, but this computer\u2019s keychain did not unlock the secrets saved with them. Unlock the keychain and try again.";

export function StartupErrorScreen({
  error,
  busy,
  onRetry,
  onRemoveSecrets,
}: {
  error: NativeError;
  busy: boolean;
  onRetry: () => void;
  onRemoveSecrets: () => void;
}) {
  const locked = error.code === ErrorCode.locked;
  const button =
    "inline-flex h-9 items-center justify-center rounded-md px-4 text-sm font-medium transition-colors " +
    "focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-sky-500 focus-visible:ring-offset-2 " +
    "focus-visible:ring-offset-white dark:focus-visible:ring-offset-[#0b0f17] disabled:opacity-60";
  return (
    <div
      role="alert"
      className="fixed inset-0 flex items-center justify-center bg-white p-6 text-slate-900 dark:bg-[#0b0f17] dark:text-slate-100"
    >
      <div className="flex w-full max-w-md flex-col items-center gap-3 text-center">
        <img src="/brand/wordmark.svg" width={140} height={36} alt="" className="mb-2 opacity-90" />
        <h1 className="text-lg font-semibold">Your saved work could not be opened</h1>
        <p className="text-sm text-slate-600 dark:text-slate-400">
          {locked ? LOCKED_TEXT : "Nothing was changed or deleted."}
        </p>
        <p className="max-w-full break-words font-mono text-xs text-slate-500 dark:text-slate-400">
          {error.message || "Something went wrong."}
        </p>
        <div className="mt-3 flex flex-wrap justify-center gap-2">
          <button
            type="button"
            disabled={busy}
            onClick={onRetry}
            className={`${button} bg-slate-900 text-white hover:bg-slate-800 dark:bg-slate-100 dark:text-slate-900 dark:hover:bg-white`}
          >
            Try again
          </button>
          {locked && (
            <button
              type="button"
              disabled={busy}
              onClick={onRemoveSecrets}
              className={`${button} border border-slate-300 bg-transparent hover:bg-slate-100 dark:border-slate-700 dark:hover:bg-slate-800`}
            >
              Remove saved secrets and open
            </button>
          )}
        </div>
      </div>
    </div>
  );
}

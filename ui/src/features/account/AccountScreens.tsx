// The welcome screen and the settings "Account" section.
import { useEffect, useState } from "react";
import { SignInLayer } from "./SignInDialog";
import { errorMessage, markWelcomed, openAccountDialog, signOut, useAccount } from "./state";
import { Button, toast } from "../../ui";

export { AccountRailButton, initialOf } from "./RailButton";

export function WelcomeScreen({ onContinue }: { onContinue: () => void }) {
  const { user } = useAccount();
  // Signing in from here (by any route) passes the welcome screen too.
  useEffect(() => {
    if (user) onContinue();
  }, [user, onContinue]);

  return (
    <div className="relative flex h-full w-full flex-col bg-white text-slate-900 dark:bg-[#0b0f17] dark:text-slate-100">
      {/* The window is dragged by this strip. */}
      <div data-drag-region="" className="h-9 w-full shrink-0 [-webkit-app-region:drag]" aria-hidden="true" />
      <main className="flex flex-1 flex-col items-center justify-center gap-8 px-6 pb-16">
        <img src="/brand/wordmark.svg" alt="Pelkan" width={200} height={50} className="h-12 w-auto" />
        <div className="flex flex-col items-center gap-2 text-center">
          <h1 className="text-3xl font-semibold tracking-tight">Welcome to Pelkan</h1>
          <p className="text-base text-slate-600 dark:text-slate-400">
            Test any API, including ones on your own computer.
          </p>
        </div>
        <div className="flex w-full max-w-xs flex-col gap-2.5">
          <Button variant="primary" size="lg" onClick={() => openAccountDialog("sign-up")}>
            Create a free account
          </Button>
          <Button size="lg" variant="secondary" onClick={() => openAccountDialog("sign-in")}>
            Log in
          </Button>
          <Button
            variant="link"
            className="mt-2 self-center text-sm"
            onClick={() => {
              markWelcomed();
              onContinue();
            }}
          >
            Continue without an account
          </Button>
        </div>
      </main>
      <SignInLayer />
    </div>
  );
}

function Row({ title, hint, children }: { title: string; hint?: string; children?: React.ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-6 border-b border-slate-200 py-4 last:border-b-0 dark:border-slate-800">
      <div className="min-w-0">
        <div className="text-sm font-medium text-slate-900 dark:text-slate-100">{title}</div>
        {hint && <div className="mt-0.5 text-xs text-slate-500 dark:text-slate-400">{hint}</div>}
      </div>
      <div className="flex shrink-0 items-center gap-2 text-sm text-slate-700 dark:text-slate-300">{children}</div>
    </div>
  );
}

export function AccountSettingsSection() {
  const { user } = useAccount();
  const [busy, setBusy] = useState(false);
  if (!user) {
    return (
      <div className="flex flex-col">
        <Row title="You are not signed in" hint="Optional. Your work stays on this computer either way.">
          <Button size="lg" variant="secondary" onClick={() => openAccountDialog("sign-in")}>
            Log in
          </Button>
          <Button variant="primary" size="lg" onClick={() => openAccountDialog("sign-up")}>
            Create a free account
          </Button>
        </Row>
      </div>
    );
  }
  return (
    <div className="flex flex-col">
      <Row title="Name">
        <span className="truncate">{user.name}</span>
      </Row>
      <Row title="Email">
        <span className="truncate">{user.email}</span>
      </Row>
      <Row title="Session" hint="Logging out keeps the work on this computer.">
        <Button
          size="lg"
          variant="secondary"
          disabled={busy}
          spinning={busy}
          onClick={async () => {
            setBusy(true);
            try {
              await signOut();
            } catch (failure) {
              toast.error(errorMessage(failure));
            } finally {
              setBusy(false);
            }
          }}
        >
          Log out
        </Button>
      </Row>
    </div>
  );
}

// The application root: loading, the start-up error, then the welcome screen
// or the workspace shell.
import { useCallback, useEffect, useRef, useState } from "react";
import { Toaster } from "sonner";
import type { Store } from "../core";
import { SignInLayer, startAccountCheck, useAccount, WelcomeScreen } from "../features/account";
import { WorkspaceShell } from "../features/shell";
import { appStore } from "./app-store";
import { LoadingScreen, StartupErrorScreen } from "./screens";
import { startRoutine, type StartPhase } from "./startup";
import { StoreProvider } from "./store";
import { readWelcomed, writeWelcomed } from "./welcomed";

function useDarkTheme(): boolean {
  const [dark, setDark] = useState(() => document.documentElement.classList.contains("dark"));
  useEffect(() => {
    const observer = new MutationObserver(() => setDark(document.documentElement.classList.contains("dark")));
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ["class"] });
    return () => observer.disconnect();
  }, []);
  return dark;
}

function Ready() {
  const { user } = useAccount();
  const [welcomed, setWelcomed] = useState(readWelcomed);
  useEffect(() => {
    if (user) {
      writeWelcomed();
      setWelcomed(true);
    }
  }, [user]);
  const onContinue = useCallback(() => {
    writeWelcomed();
    setWelcomed(true);
  }, []);
  if (!welcomed && !user) return <WelcomeScreen onContinue={onContinue} />;
  return (
    <>
      <WorkspaceShell />
      <SignInLayer />
    </>
  );
}

export function App({ store, accountCheck }: { store: Store; accountCheck: () => Promise<void> }) {
  const [phase, setPhase] = useState<StartPhase>({ kind: "loading" });
  const [busy, setBusy] = useState(false);
  const started = useRef(false);

  const start = useCallback(
    async (removeUnreadableSecrets: boolean) => {
      setBusy(true);
      setPhase({ kind: "loading" });
      const next = await startRoutine(store, removeUnreadableSecrets, accountCheck);
      setBusy(false);
      setPhase(next);
    },
    [store, accountCheck],
  );

  useEffect(() => {
    // Runs once, however often the root is shown.
    if (started.current) return;
    started.current = true;
    void start(false);
  }, [start]);

  let screen;
  if (phase.kind === "error") {
    screen = (
      <StartupErrorScreen
        error={phase.error}
        busy={busy}
        onRetry={() => void start(false)}
        onRemoveSecrets={() => void start(true)}
      />
    );
  } else if (phase.kind === "loading") {
    screen = <LoadingScreen />;
  } else {
    screen = <Ready />;
  }
  return <StoreProvider store={store}>{screen}</StoreProvider>;
}

export function Root() {
  const dark = useDarkTheme();
  return (
    <>
      <App store={appStore} accountCheck={startAccountCheck} />
      <Toaster theme={dark ? "dark" : "light"} position="bottom-right" closeButton />
    </>
  );
}

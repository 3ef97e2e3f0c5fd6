// The application root: loading, the start-up error, then the welcome screen
// or the workspace shell.
import { lazy, Suspense, useCallback, useEffect, useState, useSyncExternalStore, type ComponentType } from "react";
import type { Store } from "../core";
import {
  WorkspaceShell,
  registerCollectionExports,
  registerEnvironmentExports,
  registerShellLayer,
} from "../features/shell";
import {
  collectionExports,
  environmentExports,
  EnvironmentImportDialog,
  ENVIRONMENT_IMPORT_LAYER,
} from "../features/export";
import { appStore } from "./app-store";
import { LoadingScreen, StartupErrorScreen } from "./screens";
import { createStart, type Start } from "./startup";
import { StoreProvider } from "../store-react";
import { loadNotices, Notices } from "../ui";
import {
  SignInLayer,
  startAccountCheck,
  useAccount,
  WelcomeScreen,
  readWelcomed,
  writeWelcomed,
} from "../features/account";

// A layer whose script loads once the shell has painted its first frame, so
// the start neither fetches nor runs it.
function afterFirstFrame(load: () => Promise<ComponentType>): ComponentType {
  const Layer = lazy(() => load().then((c) => ({ default: c })));
  return function Deferred() {
    const [shown, setShown] = useState(false);
    useEffect(() => {
      let timer = 0;
      const frame = requestAnimationFrame(() => (timer = window.setTimeout(() => setShown(true), 0)));
      return () => {
        cancelAnimationFrame(frame);
        clearTimeout(timer);
      };
    }, []);
    if (!shown) return null;
    return (
      <Suspense fallback={null}>
        <Layer />
      </Suspense>
    );
  };
}

// The shell mounts the import dialog and shows its "Import" entries.
registerShellLayer(
  "import",
  afterFirstFrame(() => import("../features/import").then((m) => m.ImportDialog)),
);
// The request editor offers "Code" once the code dialog is there.
registerShellLayer(
  "code",
  afterFirstFrame(() => import("../features/snippets").then((m) => m.CodeDialog)),
);
// Each collection's menu offers its Postman and OpenAPI files.
registerCollectionExports(collectionExports(appStore));
// Environments come in through their dialog and go out as Postman environment files.
registerShellLayer(ENVIRONMENT_IMPORT_LAYER, EnvironmentImportDialog);
registerEnvironmentExports(environmentExports(appStore));

function useDarkTheme(): boolean {
  const [dark, setDark] = useState(() => document.documentElement.classList.contains("dark"));
  useEffect(() => {
    const observer = new MutationObserver(() => setDark(document.documentElement.classList.contains("dark")));
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ["class"] });
    return () => observer.disconnect();
  }, []);
  return dark;
}

// Notices sit bottom right on the wide layout and top centre on the narrow one.
const NARROW_QUERY = "(max-width: 1023.98px)";

function useNarrow(): boolean {
  const [narrow, setNarrow] = useState(() => typeof matchMedia === "function" && matchMedia(NARROW_QUERY).matches);
  useEffect(() => {
    if (typeof matchMedia !== "function") return;
    const query = matchMedia(NARROW_QUERY);
    const update = () => setNarrow(query.matches);
    query.addEventListener("change", update);
    return () => query.removeEventListener("change", update);
  }, []);
  return narrow;
}

function Ready() {
  const { user } = useAccount();
  useEffect(() => {
    // Notices are not needed for the first frame: their script comes after it.
    let timer = 0;
    const frame = requestAnimationFrame(
      () => (timer = window.setTimeout(() => void loadNotices().catch(() => undefined), 0)),
    );
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, []);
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

export function App({
  store,
  accountCheck,
  start: begun,
}: {
  store: Store;
  accountCheck: () => Promise<void>;
  // A start already under way (the script's own, begun before the first render).
  start?: Start;
}) {
  const [start] = useState(() => begun ?? createStart(store, accountCheck));
  const { phase, busy } = useSyncExternalStore(start.subscribe, start.state);
  useEffect(() => start.begin(), [start]);

  let screen;
  if (phase.kind === "error") {
    screen = (
      <StartupErrorScreen
        error={phase.error}
        busy={busy}
        onRetry={() => void start.run(false)}
        onRemoveSecrets={() => void start.run(true)}
      />
    );
  } else if (phase.kind === "loading") {
    screen = <LoadingScreen />;
  } else {
    screen = <Ready />;
  }
  return <StoreProvider store={store}>{screen}</StoreProvider>;
}

export function Root({ start }: { start?: Start }) {
  const dark = useDarkTheme();
  const narrow = useNarrow();
  return (
    <>
      <App store={appStore} accountCheck={startAccountCheck} start={start} />
      <Notices
        theme={dark ? "dark" : "light"}
        position={narrow ? "top-center" : "bottom-right"}
        offset={narrow ? undefined : { bottom: 36, right: 12 }}
        gap={8}
        // Laid out one above the other, so an older notice's Undo stays in reach.
        expand
        style={{ "--width": "300px" } as React.CSSProperties}
        closeButton
      />
    </>
  );
}

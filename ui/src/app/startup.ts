// The start routine: the workspace load and the account check side by side,
// then the workspace enters the state and saving is switched on.
import { loadWorkspace, toNativeError, type LoadedCatalog, type NativeError, type Store } from "../core";

export type StartPhase = { kind: "loading" } | { kind: "error"; error: NativeError } | { kind: "ready" };

// The first Load, asked for while the script starts instead of after the
// first render; the start routine's first run takes it.
let early: Promise<LoadedCatalog> | null = null;

export function loadEarly(): void {
  early = loadWorkspace(false);
  early.catch(() => undefined); // the start routine that takes it reports a failure
}

export async function startRoutine(
  store: Store,
  removeUnreadableSecrets: boolean,
  accountCheck: () => Promise<void>,
): Promise<StartPhase> {
  // The account check never fails the start: a failure counts as nobody signed in.
  // A check that throws before it hands back its promise counts the same.
  const account = new Promise<void>((resolve) => resolve(accountCheck())).catch(() => undefined);
  try {
    const first = early;
    early = null;
    const load = first && !removeUnreadableSecrets ? first : loadWorkspace(removeUnreadableSecrets);
    const [loaded] = await Promise.all([load, account]);
    store.enterGuest(loaded);
    return { kind: "ready" };
  } catch (e) {
    await account;
    return { kind: "error", error: toNativeError(e) };
  }
}

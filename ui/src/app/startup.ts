// The start routine: the workspace load and the account check side by side,
// then the workspace enters the state and saving is switched on.
import { loadWorkspace, toNativeError, type LoadedCatalog, type NativeError, type Store } from "../core";

export type StartPhase = { kind: "loading" } | { kind: "error"; error: NativeError } | { kind: "ready" };

// The first Load and the first account check, asked for while the script
// starts instead of after the first render; the start routine's first run
// takes them.
let early: Promise<LoadedCatalog> | null = null;
let earlyAccount: Promise<void> | null = null;

// The account check never fails the start: a failure counts as nobody signed in.
// A check that throws before it hands back its promise counts the same.
function checked(accountCheck: () => Promise<void>): Promise<void> {
  return new Promise<void>((resolve) => resolve(accountCheck())).catch(() => undefined);
}

export function loadEarly(accountCheck?: () => Promise<void>): void {
  early = loadWorkspace(false);
  early.catch(() => undefined); // the start routine that takes it reports a failure
  earlyAccount = accountCheck ? checked(accountCheck) : null;
}

export async function startRoutine(
  store: Store,
  removeUnreadableSecrets: boolean,
  accountCheck: () => Promise<void>,
): Promise<StartPhase> {
  const account = earlyAccount ?? checked(accountCheck);
  earlyAccount = null;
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

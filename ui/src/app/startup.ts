// The start routine: the workspace load and the account check side by side,
// then the workspace enters the state and saving is switched on.
import { loadWorkspace, toNativeError, type NativeError, type Store } from "../core";

export type StartPhase = { kind: "loading" } | { kind: "error"; error: NativeError } | { kind: "ready" };

export async function startRoutine(
  store: Store,
  removeUnreadableSecrets: boolean,
  accountCheck: () => Promise<void>,
): Promise<StartPhase> {
  // The account check never fails the start: a failure counts as nobody signed in.
  // A check that throws before it hands back its promise counts the same.
  const account = new Promise<void>((resolve) => resolve(accountCheck())).catch(() => undefined);
  try {
    const [loaded] = await Promise.all([loadWorkspace(removeUnreadableSecrets), account]);
    store.enterGuest(loaded);
    return { kind: "ready" };
  } catch (e) {
    await account;
    return { kind: "error", error: toNativeError(e) };
  }
}

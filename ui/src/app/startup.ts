// The start routine: the workspace load and the account check side by side,
// then the workspace enters the state and saving is switched on. It runs
// outside React, so the shell renders as soon as both are in: the first
// render already shows it when they answered while the script started.
import { loadWorkspace, toNativeError, type NativeError, type Store } from "../core";

export type StartPhase = { kind: "loading" } | { kind: "error"; error: NativeError } | { kind: "ready" };

export interface StartState {
  phase: StartPhase;
  busy: boolean; // a start is running (Try again and its kin wait)
}

export interface Start {
  state(): StartState;
  subscribe(listener: () => void): () => void;
  // The first start; later calls do nothing.
  begin(): void;
  // Another start after a failure.
  run(removeUnreadableSecrets: boolean): Promise<void>;
}

// The account check never fails the start: a failure counts as nobody signed in.
// A check that throws before it hands back its promise counts the same.
function checked(accountCheck: () => Promise<void>): Promise<void> {
  return new Promise<void>((resolve) => resolve(accountCheck())).catch(() => undefined);
}

export async function startRoutine(
  store: Store,
  removeUnreadableSecrets: boolean,
  accountCheck: () => Promise<void>,
): Promise<StartPhase> {
  const account = checked(accountCheck);
  try {
    const [loaded] = await Promise.all([loadWorkspace(removeUnreadableSecrets), account]);
    store.enterGuest(loaded);
    return { kind: "ready" };
  } catch (e) {
    await account;
    return { kind: "error", error: toNativeError(e) };
  }
}

export function createStart(store: Store, accountCheck: () => Promise<void>): Start {
  let state: StartState = { phase: { kind: "loading" }, busy: false };
  let begun = false;
  const listeners = new Set<() => void>();
  const set = (next: StartState) => {
    state = next;
    for (const l of [...listeners]) l();
  };
  const run = async (removeUnreadableSecrets: boolean) => {
    begun = true;
    set({ phase: { kind: "loading" }, busy: true });
    const phase = await startRoutine(store, removeUnreadableSecrets, accountCheck);
    performance.mark("pelkan:start answered");
    set({ phase, busy: false });
  };
  return {
    state: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    begin() {
      if (!begun) void run(false);
    },
    run,
  };
}

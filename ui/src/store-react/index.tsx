// React glue over the external store: components read through selectors, so
// a keystroke re-renders the field that changed, not the window.
import { createContext, useContext, useEffect, useRef, useSyncExternalStore, type ReactNode } from "react";
import { activeEnvironment, activeTab, type State, type Store } from "../core";

const StoreContext = createContext<Store | null>(null);

export function StoreProvider({ store, children }: { store: Store; children: ReactNode }) {
  useEffect(() => {
    // A revealed secret is hidden again whenever the window becomes hidden.
    const onVisibility = () => {
      if (document.visibilityState === "hidden") store.revealSecret(null);
    };
    // A change made just before the window goes away is written at once
    // rather than after the pause between saves.
    const onPageHide = () => void store.flushSave();
    document.addEventListener("visibilitychange", onVisibility);
    window.addEventListener("pagehide", onPageHide);
    return () => {
      document.removeEventListener("visibilitychange", onVisibility);
      window.removeEventListener("pagehide", onPageHide);
    };
  }, [store]);
  return <StoreContext.Provider value={store}>{children}</StoreContext.Provider>;
}

function useStoreObject(): Store {
  const store = useContext(StoreContext);
  if (!store) throw new Error("useStore must be used inside StoreProvider");
  return store;
}

/**
 * `useStore()` gives the store (its operations, `dispatch`, `getState`);
 * `useStore(selector)` gives the selected value and re-renders only when it
 * changes (by `Object.is`, or by `equal` when given).
 */
export function useStore(): Store;
export function useStore<T>(selector: (s: State) => T, equal?: (a: T, b: T) => boolean): T;
export function useStore<T>(selector?: (s: State) => T, equal?: (a: T, b: T) => boolean): Store | T {
  const store = useStoreObject();
  const memo = useRef<{ state: State; selector: unknown; value: T } | null>(null);
  const getSnapshot = () => {
    const state = store.getState();
    if (!selector) return undefined as T;
    const last = memo.current;
    if (last && last.state === state && last.selector === selector) return last.value;
    const value = selector(state);
    if (last && (equal ? equal(last.value, value) : Object.is(last.value, value))) {
      memo.current = { state, selector, value: last.value };
      return last.value;
    }
    memo.current = { state, selector, value };
    return value;
  };
  const value = useSyncExternalStore(store.subscribe, getSnapshot, getSnapshot);
  return selector ? value : store;
}

/** Shallow equality of arrays or plain records, for selectors that build one. */
export function shallowEqual<T>(a: T, b: T): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  return ka.every((k) => Object.is((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]));
}

export const useActiveTab = () => useStore(activeTab);
export const useActiveEnvironment = () => useStore(activeEnvironment);

// The state container: holds the state, runs the reducer, tells subscribers,
// keeps the panel flag on this computer and hands every saved change to the
// save queue.
import type { Workspace } from "../documents";
import { callNative, NativeError, SOMETHING_WENT_WRONG } from "../native";
import { reduce } from "../reducer";
import { createSaveQueue, type SaveQueue } from "../save-queue";
import { PANEL_KEY, initialState, readPanelOpen, type Action, type State } from "../state";
import { savedPartsChanged, savedWorkspace, savedWorkspaceJson } from "../workspace";
import type { Notice, StoreDeps } from "./index";

export const SAVE_NOTICE_ID = "native-save";

export function deepFreeze<T>(value: T): T {
  if (typeof value !== "object" || value === null || Object.isFrozen(value)) return value;
  Object.freeze(value);
  for (const v of Object.values(value as object)) deepFreeze(v);
  return value;
}

/**
 * Resolves once the frame showing the latest change has been produced: a save
 * writes the whole workspace, which must not hold that frame back. A hidden
 * page paints no frames, so a short timer stands in.
 */
export function afterPaint(): Promise<void> {
  return new Promise((resolve) => {
    const fallback = setTimeout(resolve, 100);
    if (typeof requestAnimationFrame !== "function") return;
    requestAnimationFrame(() =>
      setTimeout(() => {
        clearTimeout(fallback);
        resolve();
      }, 0),
    );
  });
}

/** Resolves when the page has nothing else to do (or after a second at most). */
export function whenIdle(): Promise<void> {
  return new Promise((resolve) => {
    const g = globalThis as { requestIdleCallback?: (f: () => void, o: { timeout: number }) => void };
    if (typeof g.requestIdleCallback === "function") g.requestIdleCallback(() => resolve(), { timeout: 1000 });
    else setTimeout(resolve, 200);
  });
}

function defaultStorage(): Pick<Storage, "getItem" | "setItem"> | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

/** What every piece of the store shares: the state, its one way of change, and the outside calls. */
export interface Container {
  getState(): State;
  dispatch(action: Action): void;
  subscribe(listener: () => void): () => void;
  notify(notice: Notice): void;
  now(): number;
  /** Runs after every change, before subscribers hear of it. */
  onChange(hook: (prev: State, next: State) => void): void;
  /** Runs after subscribers heard of a change. */
  afterNotify(hook: () => void): void;
  /** Turns saving on (once) and writes what is there at once. */
  startSaving(): void;
  readonly saving: boolean;
  flushSave(): Promise<void>;
}

export function createContainer(deps: StoreDeps): Container {
  const storage = deps.storage ?? defaultStorage();
  const notify = deps.notify ?? (() => undefined);
  const now = deps.now ?? Date.now;
  const freeze = deps.freeze ?? false;
  const saveNative = deps.save ?? ((w: Workspace) => callNative("Save", [savedWorkspaceJson(w)]));
  // The first save writes the whole loaded workspace, which changed little or
  // nothing: it waits until the page is idle, after the first screen answers.
  let first = true;
  const settle =
    deps.settle ??
    (deps.save
      ? undefined
      : () => {
          const idle = first;
          first = false;
          return idle ? afterPaint().then(whenIdle) : afterPaint();
        });

  let state = initialState(readPanelOpen(storage));
  if (freeze) deepFreeze(state);
  const listeners = new Set<() => void>();
  const changeHooks: ((prev: State, next: State) => void)[] = [];
  const afterHooks: (() => void)[] = [];
  let savingOn = false;
  const queue: SaveQueue<State> = createSaveQueue((s) => saveNative(savedWorkspace(s)), deps.pause, undefined, settle);
  let watched: Promise<void> | null = null;
  // After the key ring refused a save (locked, no collection, no service),
  // changes stay in the state but are not written on every change: each try
  // can bring the system's unlock prompt back. The user's own ask to save, or
  // "Try again" on the notice, tries once more.
  let held = false;

  const retrySave = () => {
    held = false;
    if (savingOn && state.guest) watchSave(queue.enqueueSave(state));
  };

  const watchSave = (completion: Promise<void>) => {
    if (completion === watched) return;
    watched = completion;
    completion.then(
      () => {
        if (completion === watched) held = false;
        dispatch({ type: "last-save", result: "ok" });
      },
      (e: unknown) => {
        const locked = e instanceof NativeError && e.code === "locked";
        if (locked) held = true;
        dispatch({ type: "last-save", result: "error" });
        const text = e instanceof Error && e.message !== "" ? e.message : SOMETHING_WENT_WRONG;
        notify({
          kind: "error",
          id: SAVE_NOTICE_ID,
          message: `Your changes were not saved. ${text}`,
          ...(locked ? { action: { label: "Try again", run: retrySave } } : {}),
        });
      },
    );
  };

  function dispatch(action: Action): void {
    const prev = state;
    const next = reduce(prev, action);
    if (next === prev) return;
    if (freeze) deepFreeze(next);
    state = next;
    if (prev.panelOpen !== next.panelOpen) {
      try {
        storage?.setItem(PANEL_KEY, next.panelOpen ? "1" : "0");
      } catch {
        /* a failed write is ignored */
      }
    }
    for (const hook of changeHooks) hook(prev, next);
    if (savingOn && next.guest && savedPartsChanged(prev, next)) {
      if (!held) watchSave(queue.enqueueSave(next));
      else if (action.type === "saved") retrySave();
    }
    for (const l of [...listeners]) l();
    for (const hook of afterHooks) hook();
  }

  return {
    getState: () => state,
    dispatch,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    notify,
    now,
    onChange: (hook) => void changeHooks.push(hook),
    afterNotify: (hook) => void afterHooks.push(hook),
    startSaving() {
      if (savingOn) return;
      savingOn = true;
      // Everything put in place so far is written at once (samples included).
      if (state.guest) watchSave(queue.enqueueSave(state));
    },
    get saving() {
      return savingOn;
    },
    flushSave() {
      // The page is going away: a last try, even while saves wait for the user.
      if (held) {
        held = false;
        if (state.guest) void queue.enqueueSave(state).catch(() => undefined);
      }
      const done = queue.flush();
      if (queue.running) watchSave(done);
      return done.catch(() => undefined);
    },
  };
}

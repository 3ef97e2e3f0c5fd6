import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, test } from "vitest";
import { createStore, setTransport, type State, type Store, type Transport } from "../core";
import { request, tabOf } from "../core/testing";
import { App } from "./root";
import { createStart } from "./startup";
import { StoreProvider, useStore } from "../store-react";

afterEach(() => {
  cleanup();
  setTransport(undefined);
});

function loadedStore(): Store {
  const store = createStore({ save: () => Promise.resolve() });
  store.dispatch({ type: "guest-enter", samplesSeeded: true });
  const requests = [request("a"), request("b")];
  store.dispatch({
    type: "hydrate",
    catalog: { collections: [], folders: [], requests, environments: [], history: [] },
  });
  for (const r of requests) store.dispatch({ type: "open-tab", tab: tabOf(r) });
  return store;
}

describe("useStore", () => {
  test("a change re-renders only the components whose selection changed", () => {
    const store = loadedStore();
    const renders = { a: 0, b: 0 };
    function Url({ id, name }: { id: string; name: "a" | "b" }) {
      const url = useStore((s: State) => s.tabs.find((t) => t.id === id)?.draft.url);
      renders[name] += 1;
      return <span>{url}</span>;
    }
    const [a, b] = store.getState().tabs;
    render(
      <StoreProvider store={store}>
        <Url id={a!.id} name="a" />
        <Url id={b!.id} name="b" />
      </StoreProvider>,
    );
    const before = { ...renders };
    act(() => store.dispatch({ type: "patch-draft", tabId: a!.id, patch: { url: "http://h/typed" } }));
    expect(screen.getByText("http://h/typed")).toBeInTheDocument();
    expect(renders.a).toBe(before.a + 1);
    expect(renders.b).toBe(before.b);
  });

  test("outside the provider it fails with its message", () => {
    function Lost() {
      useStore((s: State) => s.mode);
      return null;
    }
    const quiet = console.error;
    console.error = () => undefined;
    try {
      expect(() => render(<Lost />)).toThrow("useStore must be used inside StoreProvider");
    } finally {
      console.error = quiet;
    }
  });
});

function failingLoad(failures: unknown[], calls: unknown[][]): Transport {
  return {
    call(_id, method, args) {
      if (method !== "Load") return Promise.resolve(null);
      calls.push([...args]);
      const f = failures.shift();
      return f === undefined
        ? Promise.resolve({
            collections: [],
            folders: [],
            requests: [],
            environments: [],
            history: [],
            tabs: [],
            meta: null,
          })
        : Promise.reject(f);
    },
    cancel() {},
  };
}

describe("start-up error screen", () => {
  test.each<[string, unknown, string, boolean]>([
    [
      "locked",
      { code: "locked", message: "the saved secrets could not be unlocked: bad key" },
      "Your collections are safe, but this computer\u2019s keychain did not unlock the secrets saved with them. Unlock the keychain and try again.",
      true,
    ],
    [
      "storage",
      { code: "storage", message: "open workspace.db: disk I/O error" },
      "Nothing was changed or deleted.",
      false,
    ],
    ["a failure without text", {}, "Nothing was changed or deleted.", false],
  ])("%s", async (_name, failure, text, offersRemoval) => {
    const calls: unknown[][] = [];
    setTransport(failingLoad([failure], calls));
    const store = createStore({ save: () => Promise.resolve() });
    render(<App store={store} accountCheck={() => Promise.reject(new Error("offline"))} />);
    const alert = await screen.findByRole("alert");
    expect(screen.getByRole("heading", { name: "Your saved work could not be opened" })).toBeInTheDocument();
    expect(alert).toHaveTextContent(text);
    const message = (failure as { message?: string }).message ?? "Something went wrong.";
    expect(screen.getByText(message)).toHaveClass("font-mono");
    expect(screen.queryByRole("button", { name: "Remove saved secrets and open" }) !== null).toBe(offersRemoval);
    expect(screen.getByRole("button", { name: "Try again" })).toBeEnabled();
    expect(store.saving).toBe(false);
  });

  test("Remove saved secrets and open loads again with the flag, then enters the workspace", async () => {
    const calls: unknown[][] = [];
    setTransport(failingLoad([{ code: "locked", message: "locked" }], calls));
    const store = createStore({ save: () => Promise.resolve() });
    render(<App store={store} accountCheck={() => Promise.resolve()} />);
    await userEvent.click(await screen.findByRole("button", { name: "Remove saved secrets and open" }));
    await waitFor(() => expect(store.getState().guest).toBe(true));
    expect(calls).toEqual([[false], [true]]);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  test.each<[string, () => Promise<void>]>([
    ["rejects", () => Promise.reject(new Error("offline"))],
    [
      "throws before answering",
      () => {
        throw new Error("no account module");
      },
    ],
  ])("an account check that %s still lets the workspace open", async (_name, accountCheck) => {
    setTransport(failingLoad([], []));
    const store = createStore({ save: () => Promise.resolve() });
    render(<App store={store} accountCheck={accountCheck} />);
    await waitFor(() => expect(store.getState().guest).toBe(true));
    expect(screen.queryByRole("status", { name: "Loading" })).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  test("a start begun before the first render is the one shown, and it waits for both the load and the account check", async () => {
    const calls: string[] = [];
    let answerLoad: (v: unknown) => void = () => undefined;
    setTransport({
      call: (_id, method) => {
        calls.push(method);
        return new Promise((r) => (answerLoad = r));
      },
      cancel() {},
    });
    let answerAccount: () => void = () => undefined;
    let checks = 0;
    const accountCheck = () => {
      checks++;
      return new Promise<void>((r) => (answerAccount = r));
    };
    const store = createStore({ save: () => Promise.resolve() });
    const start = createStart(store, accountCheck);
    start.begin();
    expect([calls, checks]).toEqual([["Load"], 1]);
    render(<App store={store} accountCheck={accountCheck} start={start} />);
    await act(async () =>
      answerLoad({ collections: [], folders: [], requests: [], environments: [], history: [], tabs: [], meta: null }),
    );
    // Loaded, but the account check is still out: the start waits.
    expect(screen.getByRole("status", { name: "Loading" })).toBeInTheDocument();
    expect(store.getState().guest).toBe(false);
    await act(async () => answerAccount());
    await waitFor(() => expect(store.getState().guest).toBe(true));
    expect([calls, checks]).toEqual([["Load"], 1]);
  });

  test("the loading screen shows until the load ends", async () => {
    let finish: (v: unknown) => void = () => undefined;
    setTransport({ call: () => new Promise((r) => (finish = r)), cancel() {} });
    const store = createStore({ save: () => Promise.resolve() });
    render(<App store={store} accountCheck={() => Promise.resolve()} />);
    expect(screen.getByRole("status", { name: "Loading" })).toBeInTheDocument();
    await act(async () =>
      finish({ collections: [], folders: [], requests: [], environments: [], history: [], tabs: [], meta: null }),
    );
    await waitFor(() => expect(screen.queryByRole("status", { name: "Loading" })).toBeNull());
  });
});

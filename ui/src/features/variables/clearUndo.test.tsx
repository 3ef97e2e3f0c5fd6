// Undo of a secret's Clear after the field was built again: another part,
// another tab, another mode.
import { afterEach, describe, expect, it } from "vitest";
import { act, cleanup, configure, render, screen, waitFor } from "@testing-library/react";
import userEvent, { type UserEvent } from "@testing-library/user-event";
import { createStore, type RequestAuth, type State, type Store } from "../../core";
import { environment, request, tabOf, variable } from "../../core/testing";
import { StoreProvider, useStore } from "../../store-react";
import { RequestEditor } from "../editor";
import { EnvironmentEditor } from "./EnvironmentEditor";

afterEach(cleanup);
// Whole screens render slowly on a busy machine.
configure({ asyncUtilTimeout: 5_000 });

function storeWith(auths: RequestAuth[]): Store {
  const store = createStore({ save: () => Promise.resolve() });
  store.dispatch({ type: "guest-enter", samplesSeeded: true });
  const requests = auths.map((auth, i) => request(`r${i}`, { auth }));
  const environments = [
    environment("env", [
      variable("apiToken", "s3cret", {
        secret: true,
        hasValue: true,
        secretEdit: "set",
      }),
    ]),
  ];
  store.dispatch({
    type: "hydrate",
    catalog: {
      collections: [],
      folders: [],
      requests,
      environments,
      history: [],
    },
  });
  for (const r of requests) store.dispatch({ type: "open-tab", tab: tabOf(r) });
  store.dispatch({ type: "environment", environmentId: "env" });
  return store;
}

function Screens() {
  const mode = useStore((s: State) => s.mode);
  return mode === "environments" ? <EnvironmentEditor /> : <RequestEditor />;
}

function renderApp(store: Store): UserEvent {
  const user = userEvent.setup();
  render(
    <StoreProvider store={store}>
      <Screens />
    </StoreProvider>,
  );
  return user;
}

async function clear(user: UserEvent, label: string) {
  // The Auth fields and the environment editor load on first use.
  await user.click(await screen.findByRole("button", { name: `Clear ${label}` }));
  await user.click(await screen.findByRole("button", { name: "Clear secret" }));
  await waitFor(() => expect(screen.getByRole("button", { name: "Undo" })).toBeInTheDocument());
}

const imported = (fields: Partial<RequestAuth>): RequestAuth =>
  ({ hasValue: true, secretEdit: "set", ...fields }) as RequestAuth;

// Whole editors in jsdom: slow on a busy machine, so a roomier limit.
describe("Undo of a cleared secret", { timeout: 30_000 }, () => {
  const cases: [string, RequestAuth, string, (a: RequestAuth) => string | null][] = [
    [
      "an imported bearer token",
      imported({ type: "bearer", token: "abc123" }),
      "Token",
      (a) => (a.type === "bearer" ? a.token : null),
    ],
    [
      "a basic password",
      imported({ type: "basic", username: "u", password: "pw" }),
      "Password",
      (a) => (a.type === "basic" ? a.password : null),
    ],
    [
      "an API key value",
      imported({ type: "apikey", key: "X-Key", value: "k1", in: "header" }),
      "Value",
      (a) => (a.type === "apikey" ? a.value : null),
    ],
  ];

  it.each(cases)("brings back %s after leaving the Auth part and the tab", async (_name, auth, label, secretOf) => {
    const store = storeWith([auth, { type: "none" }]);
    const [first, second] = store.getState().tabs;
    act(() => store.focusTab(first!.id));
    const user = renderApp(store);
    await user.click(screen.getByRole("tab", { name: /^Auth/ }));
    await clear(user, label);
    expect(secretOf(store.getState().tabs[0]!.draft.auth)).toBe("");

    await user.click(screen.getByRole("tab", { name: /^Params/ }));
    act(() => store.focusTab(second!.id));
    act(() => store.focusTab(first!.id));
    await user.click(screen.getByRole("tab", { name: /^Auth/ }));
    await user.click(screen.getByRole("button", { name: "Undo" }));

    const back = store.getState().tabs[0]!.draft.auth;
    expect(secretOf(back)).toBe(secretOf(auth));
    expect(back.type !== "none" && back.secretEdit).toBe("set");
    expect(screen.queryByText("•••• saved")).not.toBeInTheDocument();
  });

  it("brings back a secret variable after the environment editor was left", async () => {
    const store = storeWith([{ type: "none" }]);
    act(() => store.setMode("environments"));
    const user = renderApp(store);
    await clear(user, "apiToken");
    act(() => store.setMode("collections"));
    await screen.findByRole("tab", { name: /^Params/ });
    act(() => store.setMode("environments"));
    await user.click(await screen.findByRole("button", { name: "Undo" }));
    expect(store.getState().environments[0]!.variables[0]).toMatchObject({
      value: "s3cret",
      secretEdit: "set",
    });
  });
});

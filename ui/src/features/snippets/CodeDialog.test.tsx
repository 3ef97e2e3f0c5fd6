// The code dialog over a real store: it follows the active draft and the
// variables, and Copy reads "Copied" for 1,500 ms.
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createStore, type Store } from "../../core";
import { environment, request, tabOf, variable } from "../../core/testing";
import { StoreProvider } from "../../store-react";
import { closeShellLayer, openShellLayer } from "../shell";
import { CodeDialog } from "./CodeDialog";

afterEach(() => {
  act(() => closeShellLayer("code"));
  cleanup();
  vi.useRealTimers();
});

function storeWithRequest(): Store {
  const store = createStore({ save: () => Promise.resolve() });
  store.dispatch({ type: "guest-enter", samplesSeeded: true });
  const r = request("r1", {
    method: "GET",
    url: "{{base}}/users",
    headers: [{ key: "X-Key", value: "{{key}}", enabled: true }],
  });
  store.dispatch({
    type: "hydrate",
    catalog: {
      collections: [],
      folders: [],
      requests: [r],
      environments: [
        environment("env", [
          variable("base", "http://localhost:3000"),
          variable("key", "hunter2", { secret: true, hasValue: true, secretEdit: "keep" }),
        ]),
      ],
      history: [],
    },
  });
  store.dispatch({ type: "open-tab", tab: tabOf(r) });
  store.dispatch({ type: "environment", environmentId: "env" });
  return store;
}

function renderDialog(store: Store) {
  render(
    <StoreProvider store={store}>
      <CodeDialog />
    </StoreProvider>,
  );
  act(() => openShellLayer("code"));
}

describe("code dialog", () => {
  it("shows the active draft with its variables filled and follows an edit", () => {
    const store = storeWithRequest();
    renderDialog(store);
    expect(screen.getByRole("dialog", { name: "Code" })).toBeInTheDocument();
    expect(screen.getByLabelText("cURL code").textContent).toBe(
      "curl -X GET 'http://localhost:3000/users' \\\n  -H 'X-Key: <SECRET:key>'",
    );
    act(() => store.patchDraft({ method: "DELETE" }));
    expect(screen.getByLabelText("cURL code").textContent).toMatch(/^curl -X DELETE /);
    expect(document.body.textContent).not.toContain("hunter2");
  });

  it("Copy writes the shown text and reads Copied for 1,500 ms", async () => {
    vi.useFakeTimers();
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    renderDialog(storeWithRequest());
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Copy" }));
    });
    expect(writeText).toHaveBeenCalledWith(screen.getByLabelText("cURL code").textContent);
    expect(screen.getByRole("button", { name: "Copied" })).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1499));
    expect(screen.getByRole("button", { name: "Copied" })).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByRole("button", { name: "Copy" })).toBeInTheDocument();
  });
});

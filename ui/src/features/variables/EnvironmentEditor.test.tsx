// The environment editor's button says how saving went; it offers nothing to press.
import { afterEach, describe, expect, it } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/react";
import { createStore } from "../../core";
import { environment } from "../../core/testing";
import { StoreProvider } from "../../store-react";
import { EnvironmentEditor } from "./EnvironmentEditor";

afterEach(cleanup);

describe("the environment editor's save state", () => {
  it("reads Saved on this computer, then Not saved after a failed save, and is never enabled", () => {
    const store = createStore({ save: () => Promise.resolve() });
    store.dispatch({ type: "guest-enter", samplesSeeded: true });
    store.dispatch({ type: "environment-upsert", environment: environment("env"), select: true });
    render(
      <StoreProvider store={store}>
        <EnvironmentEditor />
      </StoreProvider>,
    );
    expect(screen.getByRole("button", { name: "Saved on this computer" })).toBeDisabled();
    expect(screen.queryByRole("button", { name: "Save" })).toBeNull();
    act(() => store.dispatch({ type: "last-save", result: "error" }));
    expect(screen.getByRole("button", { name: "Not saved" })).toBeDisabled();
  });
});

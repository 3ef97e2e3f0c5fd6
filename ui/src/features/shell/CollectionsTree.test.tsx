import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, test } from "vitest";
import { createStore } from "../../core";
import { collection, request } from "../../core/testing";
import { StoreProvider } from "../../store-react";
import { CollectionsTree } from "./CollectionsTree";

const ROW = 26; // a row's height on the wide layout
const initialHeight = window.innerHeight;

afterEach(() => {
  cleanup();
  Object.defineProperty(window, "innerHeight", { configurable: true, value: initialHeight });
});

function setWindowHeight(h: number) {
  Object.defineProperty(window, "innerHeight", { configurable: true, value: h });
  window.dispatchEvent(new Event("resize"));
}

describe("CollectionsTree", () => {
  test("builds the rows that fill the window, and more when the window grows", () => {
    const store = createStore({ save: () => Promise.resolve() });
    store.dispatch({ type: "guest-enter", samplesSeeded: true });
    const requests = Array.from({ length: 500 }, (_, i) =>
      request(`r${String(i).padStart(3, "0")}`, { sortKey: String(i).padStart(3, "0") }),
    );
    store.dispatch({
      type: "hydrate",
      catalog: { collections: [collection("col")], folders: [], requests, environments: [], history: [] },
    });
    setWindowHeight(600);
    render(
      <StoreProvider store={store}>
        <CollectionsTree />
      </StoreProvider>,
    );
    const built = () => screen.getAllByRole("treeitem").length;
    const small = built();
    expect(small * ROW).toBeGreaterThanOrEqual(600);
    expect(small).toBeLessThan(100);
    act(() => setWindowHeight(1500));
    expect(built() * ROW).toBeGreaterThanOrEqual(1500);
    expect(built()).toBeLessThan(120);
  });
});

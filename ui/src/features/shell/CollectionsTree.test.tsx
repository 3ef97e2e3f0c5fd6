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
  // A tree of 500 requests in a window of the given height.
  function showTree(height: number) {
    const store = createStore({ save: () => Promise.resolve() });
    store.dispatch({ type: "guest-enter", samplesSeeded: true });
    const requests = Array.from({ length: 500 }, (_, i) =>
      request(`r${String(i).padStart(3, "0")}`, { sortKey: String(i).padStart(3, "0") }),
    );
    store.dispatch({
      type: "hydrate",
      catalog: { collections: [collection("col")], folders: [], requests, environments: [], history: [] },
    });
    setWindowHeight(height);
    render(
      <StoreProvider store={store}>
        <CollectionsTree />
      </StoreProvider>,
    );
  }
  const built = () => screen.getAllByRole("treeitem").length;
  const nextFrame = () => act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));

  test("builds the rows that fill the window, and more when the window grows", async () => {
    showTree(600);
    await nextFrame();
    const small = built();
    expect(small * ROW).toBeGreaterThanOrEqual(600);
    expect(small).toBeLessThan(100);
    act(() => setWindowHeight(1500));
    expect(built() * ROW).toBeGreaterThanOrEqual(1500);
    expect(built()).toBeLessThan(120);
  });

  test("the first screen builds only the rows in view; those past the edge follow after its frame", async () => {
    showTree(600);
    const first = built();
    expect(first * ROW).toBeGreaterThanOrEqual(600);
    expect(first * ROW).toBeLessThan(600 + 2 * ROW);
    await nextFrame();
    expect(built()).toBeGreaterThan(first);
  });
});

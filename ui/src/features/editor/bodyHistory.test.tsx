import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { EditorView } from "@codemirror/view";
import { createStore, type Store } from "../../core";
import { request, tabOf } from "../../core/testing";
import { StoreProvider } from "../../store-react";
import { RequestEditor } from "./RequestEditor";
import { forgetBodyEditorStates } from "./BodyEditor";

// jsdom lays nothing out; CodeMirror measures text ranges all the same.
const rect = {
  x: 0,
  y: 0,
  top: 0,
  left: 0,
  right: 0,
  bottom: 0,
  width: 0,
  height: 0,
  toJSON: () => ({}),
};
Range.prototype.getClientRects ??= () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
Range.prototype.getBoundingClientRect ??= () => rect as DOMRect;

beforeEach(forgetBodyEditorStates);
afterEach(cleanup);

function twoTabs(): Store {
  const store = createStore({ save: () => Promise.resolve() });
  store.dispatch({ type: "guest-enter", samplesSeeded: true });
  const requests = [
    request("a", { body: { mode: "json", content: '{"a":1}' }, seeded: true }),
    request("b", { body: { mode: "json", content: '{"b":2}' }, seeded: true }),
  ];
  store.dispatch({
    type: "hydrate",
    catalog: {
      collections: [],
      folders: [],
      requests,
      environments: [],
      history: [],
    },
  });
  for (const r of requests) store.dispatch({ type: "open-tab", tab: tabOf(r) });
  return store;
}

const tabOfRequest = (store: Store, id: string) => store.getState().tabs.find((t) => t.requestId === id)!;

async function bodyView(text: string): Promise<EditorView> {
  return waitFor(
    () => {
      const content = screen.getByRole("textbox", { name: "Body" });
      expect(content.textContent).toBe(text);
      return EditorView.findFromDOM(content)!;
      // The editor is loaded on first use, which a busy machine makes slow.
    },
    { timeout: 10_000 },
  );
}

/** An edit as typing makes it. */
function type(view: EditorView, text: string) {
  act(() =>
    view.dispatch({
      changes: { from: view.state.doc.length, insert: text },
      userEvent: "input.type",
    }),
  );
}

function undo(view: EditorView) {
  act(() => {
    fireEvent.keyDown(view.contentDOM, {
      key: "z",
      code: "KeyZ",
      keyCode: 90,
      ctrlKey: true,
    });
  });
}

async function renderEditor(store: Store) {
  const user = userEvent.setup();
  render(
    <StoreProvider store={store}>
      <RequestEditor />
    </StoreProvider>,
  );
  await user.click(screen.getByRole("tab", { name: /^Body/ }));
  return user;
}

// Whole editors in jsdom: slow on a busy machine, so a roomier limit.
describe("body editor across drafts", { timeout: 30_000 }, () => {
  it("opening another tab while Body is shown is not an edit, and Undo there never brings the other body", async () => {
    const store = twoTabs();
    act(() => store.focusTab(tabOfRequest(store, "a").id));
    await renderEditor(store);
    const view = await bodyView('{"a":1}');
    type(view, " ");
    expect(tabOfRequest(store, "a").draft.body.content).toBe('{"a":1} ');

    act(() => store.focusTab(tabOfRequest(store, "b").id));
    await bodyView('{"b":2}');
    expect(tabOfRequest(store, "b").dirty).toBe(false);
    expect(store.getState().requests.find((r) => r.id === "b")!.seeded).toBe(true);

    // The new tab has no history of its own: Undo changes nothing.
    undo(view);
    await bodyView('{"b":2}');
    expect(tabOfRequest(store, "b").draft.body.content).toBe('{"b":2}');
    expect(tabOfRequest(store, "b").dirty).toBe(false);

    // Back on the first tab its own edit can still be undone.
    act(() => store.focusTab(tabOfRequest(store, "a").id));
    await bodyView('{"a":1} ');
    undo(view);
    await bodyView('{"a":1}');
    expect(tabOfRequest(store, "a").draft.body.content).toBe('{"a":1}');
    expect(tabOfRequest(store, "b").draft.body.content).toBe('{"b":2}');
  });

  it("keeps a draft's history across a visit to another part", async () => {
    const store = twoTabs();
    const user = await renderEditor(store);
    const view = await bodyView('{"b":2}');
    type(view, "x");
    await user.click(screen.getByRole("tab", { name: /^Params/ }));
    await user.click(screen.getByRole("tab", { name: /^Body/ }));
    const again = await bodyView('{"b":2}x');
    undo(again);
    await bodyView('{"b":2}');
    expect(tabOfRequest(store, "b").draft.body.content).toBe('{"b":2}');
  });

  it("a text set from outside replaces the document without an undo step or an edit", async () => {
    const store = twoTabs();
    await renderEditor(store);
    const view = await bodyView('{"b":2}');
    const tab = tabOfRequest(store, "b");
    act(() =>
      store.dispatch({
        type: "replace-draft",
        tabId: tab.id,
        draft: { ...tab.draft, body: { mode: "json", content: "[1]" } },
        name: tab.name,
        dirty: false,
      }),
    );
    await bodyView("[1]");
    expect(tabOfRequest(store, "b").dirty).toBe(false);
    undo(view);
    await bodyView("[1]");
    expect(tabOfRequest(store, "b").dirty).toBe(false);
  });
});

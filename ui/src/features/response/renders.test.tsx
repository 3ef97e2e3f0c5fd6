// The response pane and the status bar summary stay put while the request is edited.
import { Profiler } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createStore, type ResponseRecord } from "../../core";
import { request, tabOf } from "../../core/testing";
import { StoreProvider } from "../../store-react";
import { RequestEditor } from "../editor";
import { ResponseSummary } from "./Summary";
import { ResponseViewer } from "./ResponseViewer";

afterEach(cleanup);

// jsdom measures nothing; the body list only needs the observer to exist.
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
};

const response: ResponseRecord = {
  status: 200,
  headers: [{ key: "content-type", value: "application/json", enabled: true }],
  body: '{"ok":true}',
  encoding: "utf-8",
  timeMs: 12,
  phases: [],
  sizeBytes: 11,
  location: "",
};

describe("typing in the editor", () => {
  it("renders neither the response pane nor the summary again, until the response itself changes", async () => {
    const store = createStore({ save: () => Promise.resolve() });
    store.dispatch({ type: "guest-enter", samplesSeeded: true });
    const r = request("r1", { url: "http://127.0.0.1/a" });
    store.dispatch({
      type: "hydrate",
      catalog: { collections: [], folders: [], requests: [r], environments: [], history: [] },
    });
    const tab = tabOf(r);
    store.dispatch({ type: "open-tab", tab });
    store.dispatch({ type: "send-ok", tabId: tab.id, response });
    const renders = { viewer: 0, summary: 0 };
    const user = userEvent.setup();
    render(
      <StoreProvider store={store}>
        <RequestEditor />
        <Profiler id="viewer" onRender={() => renders.viewer++}>
          <ResponseViewer />
        </Profiler>
        <Profiler id="summary" onRender={() => renders.summary++}>
          <ResponseSummary />
        </Profiler>
      </StoreProvider>,
    );
    // The body is formatted off the main path: wait until it shows.
    const pane = await screen.findByRole("region", { name: "Response" });
    await waitFor(() => expect(pane).toHaveTextContent('"ok": true'));
    // and let the effects of that last render run.
    await act(async () => {});
    const before = { ...renders };
    expect(before.viewer).toBeGreaterThan(0);

    await user.type(screen.getByRole("textbox", { name: "URL" }), "/more");
    expect(store.getState().tabs[0]!.draft.url).toBe("http://127.0.0.1/a/more");
    expect(renders).toEqual(before);

    // A new response does reach both.
    act(() => store.dispatch({ type: "send-ok", tabId: tab.id, response: { ...response, status: 404 } }));
    expect(renders.viewer).toBeGreaterThan(before.viewer);
    expect(renders.summary).toBeGreaterThan(before.summary);
    // A busy machine stretches the typing; the counts do not depend on the time.
  }, 20_000);
});

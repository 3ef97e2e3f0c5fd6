import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { createStore, makeTab, newDraft, type Store } from "../../core";
import { loadNotices } from "../../ui";
import { importCurl } from "./importCurl";

const notices: { kind: string; message: string; description?: string; undo?: () => void }[] = [];
vi.mock("sonner", () => ({
  toast: {
    success: (message: string, o: { description?: string; action?: { onClick: () => void } }) =>
      notices.push({
        kind: "success",
        message,
        ...(o.description ? { description: o.description } : {}),
        ...(o.action ? { undo: o.action.onClick } : {}),
      }),
    error: (message: string) => notices.push({ kind: "error", message }),
  },
}));

function storeWithTab(): Store {
  const store = createStore({ save: () => Promise.resolve() });
  store.dispatch({ type: "guest-enter", samplesSeeded: true });
  store.dispatch({
    type: "open-tab",
    tab: makeTab({ ...newDraft("col_1"), name: "Mine", url: "http://old" }, { dirty: false }),
  });
  return store;
}

const tabOf = (s: Store) => s.getState().tabs[0]!;

describe("importCurl", () => {
  // The notices' script in, so they are raised at once.
  beforeAll(() => loadNotices());
  beforeEach(() => {
    notices.length = 0;
  });

  it("replaces the draft, reports ignored options and warnings, and Undo puts everything back", () => {
    const store = storeWithTab();
    importCurl(store, "curl -k -d @file.json -H 'Authorization: Bearer tk' -X PATCH 'http://h/x?a=1'");
    const tab = tabOf(store);
    expect(tab.dirty).toBe(true);
    expect(tab.draft).toMatchObject({
      method: "PATCH",
      url: "http://h/x",
      params: [{ key: "a", value: "1", enabled: true }],
      headers: [],
      auth: { type: "bearer", token: "tk", hasValue: true, secretEdit: "set", secretOriginal: null },
      name: "Mine",
      collectionId: "col_1",
    });
    expect(notices).toEqual([
      expect.objectContaining({
        kind: "success",
        message: "Imported from cURL",
        description: "Ignored: -k. file reads are not imported",
      }),
    ]);
    notices[0]!.undo!();
    expect(tabOf(store)).toMatchObject({
      dirty: false,
      name: "Mine",
      draft: { url: "http://old", method: "GET", auth: { type: "none" } },
    });
  });

  it("the notice names every option and command that was not imported", () => {
    const store = storeWithTab();
    importCurl(store, "curl -k -F a=@x.png --digest -u ann:pw -H 'Accept:' http://h/up\ncurl http://h/next");
    expect(tabOf(store).draft).toMatchObject({
      method: "POST",
      url: "http://h/up",
      auth: { type: "none" },
      headers: [],
    });
    expect(notices[0]?.description).toBe(
      'Ignored: -k. -F is not imported. --digest is not imported. -H "Accept:" is not imported. commands after the first are not imported',
    );
  });

  it("a body that rows would rewrite stays raw, with curl's content type row", () => {
    const store = storeWithTab();
    importCurl(store, `curl -d '{"a":1}' http://h`);
    expect(tabOf(store).draft).toMatchObject({
      method: "POST",
      body: { mode: "raw", content: '{"a":1}' },
      headers: [{ key: "Content-Type", value: "application/x-www-form-urlencoded", enabled: true }],
    });
    expect(tabOf(store).draft.body).not.toHaveProperty("rows");
  });

  it("a form body gets rows split from its content", () => {
    const store = storeWithTab();
    importCurl(store, "curl -d 'a=1&b=x+y' http://h");
    expect(tabOf(store).draft.body).toEqual({
      mode: "urlencoded",
      content: "a=1&b=x+y",
      rows: [
        { key: "a", value: "1", enabled: true },
        { key: "b", value: "x y", enabled: true },
      ],
    });
    expect(notices[0]).not.toHaveProperty("description");
  });

  it.each(["curl -X POST", "wget http://h", "curl 'open"])(
    "%j fails with one notice and changes nothing",
    (command) => {
      const store = storeWithTab();
      const before = store.getState();
      importCurl(store, command);
      expect(store.getState()).toBe(before);
      expect(notices).toEqual([{ kind: "error", message: "This cURL command could not be parsed." }]);
    },
  );

  it("does nothing without an active tab", () => {
    const store = createStore({ save: () => Promise.resolve() });
    importCurl(store, "curl http://h");
    expect(notices).toEqual([]);
  });
});

import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, describe, expect, test } from "vitest";
import {
  callNative,
  CancelledError,
  hostJson,
  NativeError,
  setTransport,
  toNativeError,
  webkitTransport,
  type Transport,
} from "./native";
import type { Workspace } from "./documents";
import { savedWorkspaceJson } from "./workspace";

afterEach(() => setTransport(undefined));

describe("reading failures", () => {
  test.each<[string, unknown, string, string]>([
    [
      "a coded record",
      { code: "locked", message: "the saved secrets could not be unlocked" },
      "locked",
      "the saved secrets could not be unlocked",
    ],
    ["a plain record", { message: "the workspace is not loaded" }, "native", "the workspace is not loaded"],
    ["a record with a non-string code", { code: 5, message: "m" }, "native", "m"],
    ["a record without a message", { code: "storage" }, "storage", "Something went wrong."],
    [
      "the record as JSON text",
      '{"code":"timeout","message":"The request timed out."}',
      "timeout",
      "The request timed out.",
    ],
    ["plain text", "boom", "native", "boom"],
    ["an Error", new Error("broken pipe"), "native", "broken pipe"],
    ["nothing at all", undefined, "native", "Something went wrong."],
    ["an empty Error", new Error(""), "native", "Something went wrong."],
  ])("%s", (_name, failure, code, message) => {
    const e = toNativeError(failure);
    expect(e).toBeInstanceOf(NativeError);
    expect([e.code, e.message]).toEqual([code, message]);
  });
});

describe("callNative", () => {
  test("an abort while pending cancels the call and fails at once; an aborted signal fails before calling", async () => {
    const calls: number[] = [];
    const cancels: number[] = [];
    const never: Transport = {
      call: (id) => {
        calls.push(id);
        return new Promise(() => undefined);
      },
      cancel: (id) => void cancels.push(id),
    };
    setTransport(never);
    const controller = new AbortController();
    const pending = callNative("Send", [{}], controller.signal);
    controller.abort();
    await expect(pending).rejects.toBeInstanceOf(CancelledError);
    await expect(pending).rejects.toThrow("The request was cancelled.");
    expect(cancels).toEqual(calls);
    await expect(callNative("Send", [], controller.signal)).rejects.toBeInstanceOf(CancelledError);
    expect(calls).toHaveLength(1);
  });

  test("the WebKit bridge posts the bound name and reads its JSON replies", async () => {
    const posted: unknown[] = [];
    const replies = [JSON.stringify({ ok: { a: 1 } }), JSON.stringify({ error: { code: "storage", message: "disk" } })];
    setTransport(
      webkitTransport({
        postMessage: (m: string) => {
          posted.push(JSON.parse(m));
          return Promise.resolve(replies.shift());
        },
      }),
    );
    await expect(callNative("Load", [false])).resolves.toEqual({ a: 1 });
    await expect(callNative("Load", [true])).rejects.toMatchObject({ code: "storage", message: "disk" });
    // The WebKit bridge takes numeric ids only.
    expect(posted.map((p) => typeof (p as { id: unknown }).id)).toEqual(["number", "number"]);
    expect(posted).toMatchObject([
      { method: "main.App.Load", args: [false] },
      { method: "main.App.Load", args: [true] },
    ]);
  });
});

describe("the calls the page's head makes before the script", () => {
  // The head's own script, as the page runs it before this one is in.
  function runHeadScript(): void {
    const page = readFileSync(resolve(__dirname, "../../index.html"), "utf8");
    const script = [...page.matchAll(/<script>([\s\S]*?)<\/script>/g)]
      .map((m) => m[1]!)
      .find((s) => s.includes("__pelkanEarly"));
    expect(script).toBeDefined();
    new Function(script!)();
  }

  afterEach(() => {
    delete (globalThis as { webkit?: unknown }).webkit;
    delete (globalThis as { __pelkanEarly?: unknown }).__pelkanEarly;
  });

  test("answer the script's first Load and account question once; later and other calls go to the host", async () => {
    const posted: { id: unknown; method: string; args: unknown[] }[] = [];
    const handler = {
      postMessage: (m: string) => {
        const call = JSON.parse(m) as { id: unknown; method: string; args: unknown[] };
        posted.push(call);
        return Promise.resolve(JSON.stringify({ ok: `${call.method} ${JSON.stringify(call.args)} #${posted.length}` }));
      },
    };
    (globalThis as { webkit?: unknown }).webkit = { messageHandlers: { pelkan: handler } };
    runHeadScript();
    expect(posted.map((p) => [p.method, p.args])).toEqual([
      ["main.App.Load", [false]],
      ["main.App.Account", []],
    ]);
    expect(posted.every((p) => typeof p.id === "number")).toBe(true);
    setTransport(webkitTransport(handler));
    await expect(callNative("Account", [])).resolves.toBe("main.App.Account [] #2");
    await expect(callNative("Load", [true])).resolves.toBe("main.App.Load [true] #3");
    await expect(callNative("Load", [false])).resolves.toBe("main.App.Load [false] #1");
    await expect(callNative("Load", [false])).resolves.toBe("main.App.Load [false] #4");
  });

  test("a failure the host answered early is the script's failure", async () => {
    const handler = {
      postMessage: () => Promise.resolve(JSON.stringify({ error: { code: "locked", message: "keyring locked" } })),
    };
    (globalThis as { webkit?: unknown }).webkit = { messageHandlers: { pelkan: handler } };
    runHeadScript();
    setTransport(webkitTransport(handler));
    await expect(callNative("Load", [false])).rejects.toMatchObject({ code: "locked", message: "keyring locked" });
  });

  test("without the WebKit bridge the head asks nothing", () => {
    runHeadScript();
    expect((globalThis as { __pelkanEarly?: unknown }).__pelkanEarly).toBeUndefined();
  });
});

describe("JSON for the host", () => {
  // The host's parser refuses half a surrogate pair in any string.
  test.each<[string, unknown, unknown]>([
    ["a whole pair stays", ["smile \u{1F600}"], ["smile \u{1F600}"]],
    ["a lone high half becomes U+FFFD", [{ name: "x\ud83d copy" }], [{ name: "x\ufffd copy" }]],
    ["a lone low half becomes U+FFFD", [["\ude00y"]], [["\ufffdy"]]],
    ["a backslash-u text is not touched", ["C:\\ud83d"], ["C:\\ud83d"]],
  ])("%s", (_name, value, expected) => {
    expect(JSON.parse(hostJson(value))).toEqual(expected);
  });
});

describe("a Save record written from its documents' texts", () => {
  const doc = (id: string, name: string) => ({ id, name, headers: [{ key: "A", value: "1", enabled: true }] });
  const workspace = (requests: unknown[]): Workspace => ({
    collections: [doc("c", "C")],
    folders: [],
    requests,
    environments: [],
    history: [doc("h", "x\ud83d")],
    tabs: [{ id: "t", name: "T", dirty: false, draft: doc("d", "draft \ude00") }],
    meta: { samplesSeeded: true, activeTabId: "t", environmentId: "" },
  });

  test("is the text hostJson writes for the record, also after one document changed", () => {
    const a = doc("r1", "one");
    const b = doc("r2", "two \u{1F600}");
    const first = workspace([a, b]);
    expect(savedWorkspaceJson(first).text).toBe(hostJson(first));
    const second = workspace([a, { ...b, name: "renamed" }]);
    expect(savedWorkspaceJson(second).text).toBe(hostJson(second));
    expect(JSON.parse(savedWorkspaceJson(second).text)).toMatchObject({
      requests: [{ name: "one" }, { name: "renamed" }],
      history: [{ name: "x\ufffd" }],
      tabs: [{ draft: { name: "draft \ufffd" } }],
    });
  });

  test("travels as it stands inside the arguments of the call", async () => {
    const w = workspace([doc("r1", "one")]);
    const posted: string[] = [];
    setTransport(
      webkitTransport({
        postMessage: (m: string) => {
          posted.push(m);
          return Promise.resolve(JSON.stringify({ ok: null }));
        },
      }),
    );
    await callNative("Save", [savedWorkspaceJson(w)]);
    expect(JSON.parse(posted[0]!)).toMatchObject({ method: "main.App.Save", args: [JSON.parse(hostJson(w))] });
    expect(hostJson([savedWorkspaceJson(w), 1, undefined])).toBe(hostJson([w, 1, null]));
  });
});

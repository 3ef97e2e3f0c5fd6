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

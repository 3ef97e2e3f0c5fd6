// Saving an export: the file handed over, and the notice when saving fails.
import { describe, expect, test } from "vitest";
import { NativeError } from "../../core";
import { collection, request, workspaceState } from "../../core/testing";
import { collectionExports } from "./menus";
import { exportCollection, SAVE_FAILED } from "./save";

const store = {
  getState: () =>
    workspaceState({ collections: [collection("col", { name: "My API: v2/beta" })], requests: [request("r")] }),
};

describe("saving", () => {
  test.each([
    [
      "postman",
      "My-API-v2-beta.postman_collection.json",
      '\n    "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"',
    ],
    ["openapi", "My-API-v2-beta.openapi.json", '{\n  "openapi": "3.0.3",\n  "info": {\n    "title"'],
  ] as const)("%s goes to the save dialog as %s, indented by two spaces", async (format, name, line) => {
    const saved: [string, string][] = [];
    const failed: string[] = [];
    const save = async (n: string, bytes: Uint8Array) => (saved.push([n, new TextDecoder().decode(bytes)]), false);
    await exportCollection(store, "col", format, { save, fail: (m) => failed.push(m) });
    expect(saved.map(([n]) => n)).toEqual([name]);
    expect(saved[0]![1]).toContain(line);
    expect(failed).toEqual([]);
  });

  test.each<[string, unknown, string]>([
    ["with its message", new NativeError("The disk is full.", "io"), "The disk is full."],
    ["without one", new NativeError("", "io"), SAVE_FAILED],
    ["that is no error at all", "boom", SAVE_FAILED],
  ])("a failure %s is shown", async (_name, failure, message) => {
    const failed: string[] = [];
    await exportCollection(store, "col", "postman", {
      save: () => Promise.reject(failure),
      fail: (m) => failed.push(m),
    });
    expect(failed).toEqual([message]);
  });

  test("a collection that is gone saves nothing", async () => {
    let calls = 0;
    await exportCollection(store, "col_gone", "openapi", { save: async () => (calls++, true) });
    expect(calls).toBe(0);
  });

  test("the collection menu offers both exports", () => {
    expect(collectionExports(store)("col").map(([label]) => label)).toEqual(["Export Postman", "Export OpenAPI"]);
  });
});

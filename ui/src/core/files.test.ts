import { describe, expect, test } from "vitest";
import { bytesToBase64, readEnvironmentFile } from "./files";

describe("bytesToBase64", () => {
  test.each([0, 1, 2, 3, 32767, 32768, 32769, 100_000])("%i bytes match a one-step encoding", (n) => {
    const bytes = new Uint8Array(n);
    for (let i = 0; i < n; i++) bytes[i] = (i * 131 + 7) & 0xff;
    let binary = "";
    for (const b of bytes) binary += String.fromCharCode(b);
    expect(bytesToBase64(bytes)).toBe(btoa(binary));
  });
});

describe("environment files", () => {
  const file = (values: unknown, extra: object = {}) => JSON.stringify({ name: " Staging ", values, ...extra });

  test("values become variables with their secret edit state", () => {
    const out = readEnvironmentFile(
      "\uFEFF  " +
        file([
          { key: "base", value: "http://h" },
          { key: " n ", value: 5, enabled: "false" },
          { key: "tok", value: "s", type: "SECRET", enabled: false },
          { key: "empty", value: null, type: "secret" },
        ]),
    );
    expect(out.name).toBe("Staging");
    expect(out.variables).toEqual([
      { key: "base", value: "http://h", enabled: true, secret: false, hasValue: true },
      { key: "n", value: "5", enabled: true, secret: false, hasValue: true },
      { key: "tok", value: "s", enabled: false, secret: true, hasValue: true, secretEdit: "set", secretOriginal: "s" },
      {
        key: "empty",
        value: "",
        enabled: true,
        secret: true,
        hasValue: false,
        secretEdit: "set",
        secretOriginal: null,
      },
    ]);
  });

  test.each<[string, string, string]>([
    ["a collection", JSON.stringify({ name: "x", values: [], info: {} }), "This file is not a Postman environment."],
    ["no name", JSON.stringify({ name: "  ", values: [] }), "This file is not a Postman environment."],
    ["not JSON", "{name", "This file is not a Postman environment."],
    [
      "101 values",
      file(Array.from({ length: 101 }, (_, i) => ({ key: `k${i}` }))),
      "An environment can have at most 100 variables.",
    ],
    ["a reserved key", file([{ key: "__PEL_x" }]), "This file is not a Postman environment."],
    ["a key with a space inside", file([{ key: "a b" }]), "This file is not a Postman environment."],
    ["a repeated key", file([{ key: "a" }, { key: "a" }]), "Variable keys must be unique."],
    ["over 10 MB", file([{ key: "a", value: "x".repeat(10_485_760) }]), "Import is larger than 10 MB."],
  ])("refuses %s", (_name, text, message) => {
    expect(() => readEnvironmentFile(text)).toThrow(message);
  });
});

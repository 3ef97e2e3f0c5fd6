// The interface's list of error codes holds every code the native side names.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { ErrorCode } from "./error-codes";

const header = resolve(import.meta.dirname, "../../../src/base/codes.h");

describe("the error codes", () => {
  it("name every code of the native list, and the codes the send engine sets itself", () => {
    const native = [...readFileSync(header, "utf8").matchAll(/constexpr char k\w+\[\] = "([a-z_]+)";/g)].map(
      (m) => m[1],
    );
    expect(native.length).toBeGreaterThan(5);
    const ours = new Set<string>(Object.values(ErrorCode));
    expect(native.filter((code) => !ours.has(code!))).toEqual([]);
    for (const code of ["response_too_large", "too_many_redirects"]) expect(ours.has(code)).toBe(true);
  });

  it("are unique", () => {
    const values = Object.values(ErrorCode);
    expect(new Set(values).size).toBe(values.length);
  });
});

import { describe, expect, it } from "vitest";
import { prettyJson } from "./prettyJson";

describe("prettyJson", () => {
  const valid: [string, string][] = [
    ['{"a":[1,2]}', '{\n  "a": [\n    1,\n    2\n  ]\n}'],
    ["[]", "[]"],
    [' { } ', "{}"],
    ['{"a":{},"b":[],"c":[{}]}', '{\n  "a": {},\n  "b": [],\n  "c": [\n    {}\n  ]\n}'],
    ["12345678901234567890", "12345678901234567890"],
    ['{"id":12345678901234567890,"f":1.50e+3}', '{\n  "id": 12345678901234567890,\n  "f": 1.50e+3\n}'],
    ['["\\u00e9\\"x", true, false, null]', '[\n  "\\u00e9\\"x",\n  true,\n  false,\n  null\n]'],
    ['{"k":1,"k":2}', '{\n  "k": 1,\n  "k": 2\n}'],
    ['"just a string"', '"just a string"'],
    ["[[[1]]]", "[\n  [\n    [\n      1\n    ]\n  ]\n]"],
  ];
  it.each(valid)("%j", (input, expected) => {
    expect(prettyJson(input)).toBe(expected);
  });

  it("agrees with JSON.stringify on ordinary documents", () => {
    const doc = { users: [{ id: 1, name: "Ann", tags: ["a", "b"], meta: {} }, { id: 2, ok: true, none: null }] };
    expect(prettyJson(JSON.stringify(doc))).toBe(JSON.stringify(doc, null, 2));
  });

  it.each([
    "", "{", "[1,]", '{"a" 1}', '{"a":1,}', "01", "[1 2]", "tru", "{'a':1}", '"\u0001"', "[1]]", "{} x", "NaN",
    '{"a":1]', "[1}", '"\\x"',
  ])("%j is not JSON", (input) => {
    expect(prettyJson(input)).toBeNull();
  });
});

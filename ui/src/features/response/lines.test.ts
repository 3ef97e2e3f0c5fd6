import { describe, expect, test } from "vitest";
import { withOffsets } from "./body";
import { jsonTokens, lineLengths, rowOf, wrapRows, type JsonTokenKind } from "./lines";

describe("JSON tokens of a pretty line", () => {
  test.each<[string, [JsonTokenKind, string][]]>([
    [
      '  "name": "Ann",',
      [
        ["key", '"name"'],
        ["string", '"Ann"'],
      ],
    ],
    [
      '  "n": -12.5e3,',
      [
        ["key", '"n"'],
        ["number", "-12.5e3"],
      ],
    ],
    [
      '  "ok": true, "no": false',
      [
        ["key", '"ok"'],
        ["boolean", "true"],
        ["key", '"no"'],
        ["boolean", "false"],
      ],
    ],
    [
      '  "gone": null',
      [
        ["key", '"gone"'],
        ["null", "null"],
      ],
    ],
    // Quotes, colons and digits inside a string stay the string's.
    [
      '  "q": "say \\"1: true\\""',
      [
        ["key", '"q"'],
        ["string", '"say \\"1: true\\""'],
      ],
    ],
    [
      '  "spaced" : 1',
      [
        ["key", '"spaced"'],
        ["number", "1"],
      ],
    ],
    ["  [", []],
  ])("%s", (line, expected) => {
    expect(jsonTokens(line).map((t) => [t.kind, line.slice(t.start, t.end)])).toEqual(expected);
  });
});

describe("wrapped rows", () => {
  test("each line takes the rows its length needs, an empty line one", () => {
    const body = withOffsets(["x".repeat(25), "", "y".repeat(10), "z".repeat(300)].join("\n"));
    const { each, longest } = lineLengths(body, 4000);
    expect([...each]).toEqual([25, 0, 10, 300]);
    expect(longest).toBe(300);
    const rows = wrapRows(each, 10);
    expect([...rows]).toEqual([0, 3, 4, 5, 35]);
    expect([0, 2, 3, 4, 5, 34].map((r) => rowOf(rows, r))).toEqual([0, 0, 1, 2, 3, 3]);
  });

  test("lengths are cut where the lines are cut for showing", () => {
    expect(lineLengths(withOffsets("a".repeat(9000)), 4000).longest).toBe(4000);
  });
});

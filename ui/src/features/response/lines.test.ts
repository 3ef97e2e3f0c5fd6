import { describe, expect, test } from "vitest";
import { withOffsets } from "./body";
import {
  jsonTokens,
  lineLengths,
  lineMatches,
  mayJoin,
  rowOf,
  rowStarts,
  segments,
  wrapRows,
  type JsonTokenKind,
} from "./lines";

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

describe("colours and search matches on one row", () => {
  // Each run as text, with its colour (or "-") and, inside a match, "*" (or "**" for the current one).
  const show = (line: string, from: number, to: number, query: string, current: number | null = null) => {
    const matches = lineMatches(line, query);
    return segments(from, to, jsonTokens(line), matches, query.length).map(
      (s) =>
        `${line.slice(s.start, s.end)}|${s.kind ?? "-"}${s.match === null ? "" : s.match === current ? "**" : "*"}`,
    );
  };

  test.each<[string, string, number, number, string, number | null, string[]]>([
    [
      "no query: tokens and the text between",
      '  "a": 1,',
      0,
      9,
      "",
      null,
      ["  |-", '"a"|key', ": |-", "1|number", ",|-"],
    ],
    [
      "a match inside a key splits it in three",
      '  "name": "Ann",',
      0,
      16,
      "am",
      null,
      ["  |-", '"n|key', "am|key*", 'e"|key', ": |-", '"Ann"|string', ",|-"],
    ],
    [
      "a match across a key, the plain text and a string keeps each colour",
      '  "k": "v"',
      0,
      10,
      'k": "',
      3,
      ["  |-", '"|key', 'k"|key**', ": |-**", '"|string**', 'v"|string'],
    ],
    [
      "case-insensitive, several matches, the current one marked",
      '  "ok": TRUE, "Ok": true',
      0,
      24,
      "ok",
      15,
      ["  |-", '"|key', "ok|key*", '"|key', ": TRUE, |-", '"|key', "Ok|key**", '"|key', ": |-", "true|boolean"],
    ],
    ["plain text (Raw view) with a match", "abab ab", 0, 7, "ab", null, ["ab|-*", "ab|-*", " |-", "ab|-*"]],
    // A wrapped row is a slice of the line: a match cut by the row edge is marked on both rows.
    ["first row of a match cut by the edge", '  "abcdef": 1', 0, 6, "bcd", 4, ["  |-", '"a|key', "bc|key**"]],
    ["second row of it", '  "abcdef": 1', 6, 13, "bcd", 4, ["d|key**", 'ef"|key', ": |-", "1|number"]],
    ["an empty row", "", 0, 0, "x", null, []],
    [
      "a capital with a longer lower case keeps the match in place",
      "İstanbul",
      0,
      8,
      "STAN",
      1,
      ["İ|-", "stan|-**", "bul|-"],
    ],
  ])("%s", (_, line, from, to, query, current, expected) => {
    expect(show(line, from, to, query, current)).toEqual(expected);
  });

  test("the runs of a row cover it exactly, whatever the tokens and matches", () => {
    const line = '    "id": 12345, "name": "ann \\"a\\" a", "ok": null, "list": [true, false, -1.5e3]';
    for (const query of ["", "a", "an", '"', ", ", "e3]", "zz"])
      for (const [from, to] of [
        [0, line.length],
        [3, 17],
        [17, 40],
        [40, line.length],
      ] as const) {
        const runs = segments(from, to, jsonTokens(line), lineMatches(line, query), query.length);
        expect(runs.map((r) => line.slice(r.start, r.end)).join(""), `${query} ${from}`).toBe(line.slice(from, to));
        for (let i = 1; i < runs.length; i++) expect(runs[i]!.start).toBe(runs[i - 1]!.end);
      }
  });
});

describe("row edges of a wrapped line", () => {
  const rowsOf = (line: string, columns: number) => {
    const starts = rowStarts(line, columns);
    return starts.map((s, i) => line.slice(s, starts[i + 1] ?? line.length));
  };

  test.each<[string, string, number, string[]]>([
    ["plain text, by length", "abcdefg", 3, ["abc", "def", "g"]],
    ["an emoji is one character two columns wide, never cut in two", "ab😀cd😀", 4, ["ab😀", "cd😀"]],
    ["an emoji that does not fit starts the next row", "abc😀d", 3, ["abc", "😀d"]],
    ["combining marks stay with their letter", "e\u0301e\u0301e\u0301e\u0301", 3, ["e\u0301e\u0301e\u0301", "e\u0301"]],
    ["a family joined by zero-width joiners is one", "a👨‍👩‍👧b", 3, ["a👨‍👩‍👧", "b"]],
    ["a skin tone and a flag stay whole, even in one column", "👍🏽🇩🇪x", 1, ["👍🏽", "🇩🇪", "x"]],
    ["a keycap with its selector is one wide character", "1\ufe0f\u20e3ab", 2, ["1\ufe0f\u20e3", "ab"]],
    ["CJK characters take two columns each", "ab日本語", 4, ["ab日", "本語"]],
    ["a lone surrogate counts as one narrow character", "\ud800abc", 2, ["\ud800a", "bc"]],
    ["an empty line is one empty row", "", 4, [""]],
  ])("%s", (_, line, columns, expected) => {
    expect(rowsOf(line, columns)).toEqual(expected);
    expect(rowsOf(line, columns).join("")).toBe(line);
  });

  test("row counts: by characters and their widths where the text has such characters, else by length", () => {
    const lines = ["ab", "e\u0301e\u0301e\u0301", "日本語", "abcdef"];
    const text = lines.join("\n");
    const { each } = lineLengths(withOffsets(text), 4000);
    expect(mayJoin(text)).toBe(true);
    // Three accented letters in 6 units fit one row of 4; three CJK characters in 3 units need two.
    expect([...wrapRows(each, 4, (k) => rowStarts(lines[k]!, 4).length)]).toEqual([0, 1, 2, 4, 6]);
    expect([...wrapRows(each, 4)]).toEqual([0, 1, 3, 4, 6]);
    expect(mayJoin("plain ascii and Latin-1: é ü ß")).toBe(false);
  });
});

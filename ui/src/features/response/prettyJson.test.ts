import { describe, expect, it } from "vitest";
import { prettyJson, prettyJsonLines } from "./prettyJson";
import { lineOffsets } from "./body";

describe("prettyJson", () => {
  const valid: [string, string][] = [
    ['{"a":[1,2]}', '{\n  "a": [\n    1,\n    2\n  ]\n}'],
    ["[]", "[]"],
    [" { } ", "{}"],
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
    const doc = {
      users: [
        { id: 1, name: "Ann", tags: ["a", "b"], meta: {} },
        { id: 2, ok: true, none: null },
      ],
    };
    expect(prettyJson(JSON.stringify(doc))).toBe(JSON.stringify(doc, null, 2));
  });

  it.each([
    "",
    "{",
    "[1,]",
    '{"a" 1}',
    '{"a":1,}',
    "01",
    "[1 2]",
    "tru",
    "{'a':1}",
    '"\u0001"',
    "[1]]",
    "{} x",
    "NaN",
    '{"a":1]',
    "[1}",
    '"\\x"',
    '"abc',
    '{"a":1,"b"}',
    "[-]",
    "[1.]",
    "[1e]",
    '"\\u12G4"',
    '{"a":1}}',
    "[01]",
    "[1,,2]",
    "{,}",
  ])("%j is not JSON", (input) => {
    expect(prettyJson(input)).toBeNull();
  });
});

describe("prettyJsonLines", () => {
  it.each(['{"a":[1,{"b":[]}],"c":"x\\ny"}', "[[],{}]", "7"])(
    "gives the line starts of its own text for %j",
    (input) => {
      const out = prettyJsonLines(input);
      expect(out).not.toBeNull();
      expect(Array.from(out!.offsets)).toEqual(lineOffsets(out!.text));
    },
  );
});

describe("prettyJson against JSON.parse", () => {
  // Seeded: random documents and random one-character corruptions of them.
  let seed = 12345;
  const rnd = (n: number) => {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    return seed % n;
  };
  const value = (depth: number): unknown => {
    const k = rnd(depth > 3 ? 4 : 7);
    if (k === 0) return rnd(2) === 0;
    if (k === 1) return null;
    if (k === 2) return (rnd(2000) - 1000) / [1, 10, 7][rnd(3)]!;
    if (k === 3) return ["", 'a"b', "\\", "é\u0001", "x y"][rnd(5)];
    if (k === 4) return Array.from({ length: rnd(4) }, () => value(depth + 1));
    return Object.fromEntries(Array.from({ length: rnd(4) }, (_, i) => [`k${i}`, value(depth + 1)]));
  };
  const alphabet = ' {}[],:"\\-0123456789.eE+tfnul\u0001x';
  it("accepts exactly what JSON.parse accepts, and formats as JSON.stringify does", () => {
    for (let round = 0; round < 3000; round++) {
      const doc = JSON.stringify(value(0));
      let text = doc;
      if (round % 2 === 1) {
        const at = rnd(doc.length + 1);
        text = doc.slice(0, at) + alphabet[rnd(alphabet.length)] + doc.slice(at + rnd(2));
      }
      let parsed: unknown;
      let valid = true;
      try {
        parsed = JSON.parse(text);
      } catch {
        valid = false;
      }
      const out = prettyJson(text);
      expect(out !== null, text).toBe(valid);
      if (valid && text === doc) expect(out).toBe(JSON.stringify(parsed, null, 2));
    }
  });
});

import { describe, expect, it } from "vitest";
import {
  bodyBytes,
  centredScroll,
  contentType,
  downloadName,
  findMatches,
  formatSize,
  formatTime,
  htmlPreviewDocument,
  imageSource,
  lineOf,
  lineText,
  previewText,
  statusClass,
  statusText,
  visibleRange,
  withOffsets,
} from "./body";

describe("line offsets", () => {
  const cases: [string, string, number[], string[]][] = [
    ["no line feed is one line", "abc", [0], ["abc"]],
    ["trailing line feed gives an empty last line", "a\nb\n", [0, 2, 4], ["a", "b", ""]],
    ["empty text is one empty line", "", [0], [""]],
    ["consecutive line feeds", "\n\nx", [0, 1, 2], ["", "", "x"]],
  ];
  it.each(cases)("%s", (_n, text, offsets, lines) => {
    const body = withOffsets(text);
    expect(body.offsets).toEqual(offsets);
    expect(lines.map((_, k) => lineText(body, k))).toEqual(lines);
  });

  it("lineOf finds the last line starting at or before p", () => {
    const offsets = withOffsets("ab\ncd\n\nef").offsets; // 0, 3, 6, 7
    expect([0, 2, 3, 5, 6, 7, 9].map((p) => lineOf(offsets, p))).toEqual([0, 0, 1, 1, 2, 3, 3]);
  });
});

describe("search", () => {
  const cases: [string, string, [number, number][]][] = [
    [
      "abab ab",
      "AB",
      [
        [0, 0],
        [0, 2],
        [0, 5],
      ],
    ],
    [
      "aaaa",
      "aa",
      [
        [0, 0],
        [0, 2],
      ],
    ],
    [
      "Foo\nbar foo\nFOO",
      "foo",
      [
        [0, 0],
        [1, 4],
        [2, 0],
      ],
    ],
    ["abc", "", []],
    ["abc", "x", []],
    // A capital whose lower case is longer does not move the matches after it.
    [
      "İstanbul İi\nİİ stan",
      "stan",
      [
        [0, 1],
        [1, 3],
      ],
    ],
    [
      "İİ x",
      "İ",
      [
        [0, 0],
        [0, 1],
      ],
    ],
  ];
  it.each(cases)("%j in %j", (text, query, expected) => {
    expect(findMatches(withOffsets(text), query).map((m) => [m.line, m.column])).toEqual(expected);
  });

  it("stops at the limit", () => {
    expect(findMatches(withOffsets("x".repeat(10)), "x", 4)).toHaveLength(4);
    expect(findMatches(withOffsets("x\n".repeat(6000)), "x")).toHaveLength(5000);
  });
});

describe("virtual window", () => {
  const cases: [number, number, number, [number, number]][] = [
    [1000, 0, 320, [0, 28]],
    [1000, 2000, 320, [94, 122]],
    [1000, 19990, 320, [993, 1000]],
    [3, 0, 320, [0, 3]],
  ];
  it.each(cases)("%i lines at %i px in %i px", (count, top, viewport, range) => {
    expect(visibleRange(count, top, viewport)).toEqual(range);
  });
  it("centres a line", () => {
    expect(centredScroll(100, 320)).toBe(2000 - 150);
    expect(centredScroll(2, 320)).toBe(0);
  });
});

describe("formats", () => {
  it.each([
    [0, "0 B", 1023, "1023 B"],
    [1024, "1.0 KB", 1536, "1.5 KB"],
    [1_048_576, "1.0 MB", 52_428_800, "50.0 MB"],
  ])("size %i and %i", (a, fa, b, fb) => {
    expect(formatSize(a as number)).toBe(fa);
    expect(formatSize(b as number)).toBe(fb);
  });
  it("time rounds and never goes below 0", () => {
    expect([12.5, 0.4, -3].map(formatTime)).toEqual(["13 ms", "0 ms", "0 ms"]);
  });
  it.each([
    [0, "Blocked", "danger"],
    [101, "101", "danger"],
    [200, "200", "success"],
    [299, "299", "success"],
    [302, "302", "info"],
    [404, "404", "warning"],
    [500, "500", "danger"],
  ])("status %i", (s, text, cls) => {
    expect(statusText(s as number)).toBe(text);
    expect(statusClass(s as number)).toBe(cls);
  });
});

describe("content types and file names", () => {
  const cases: [string | null, string, string][] = [
    ["image/png", "response.png", "image/png"],
    ["image/svg+xml", "response.xml", "image/svg+xml"],
    ["application/problem+json", "response.json", "application/problem+json"],
    ["application/octet-stream", "response.txt", "application/octet-stream"],
    ["Text/HTML; charset=utf-8", "response.html", "text/html"],
    ["image/", "response.bin", "image/"],
    ["image/jpeg; q=1", "response.jpeg", "image/jpeg"],
    [null, "response.txt", ""],
  ];
  it.each(cases)("%j", (value, name, type) => {
    const headers = value === null ? [] : [{ key: "Content-TYPE", value }];
    expect(downloadName(headers)).toBe(name);
    expect(contentType(headers)).toBe(type);
  });
});

describe("bodies as bytes and text", () => {
  it("decodes base64 and UTF-8", () => {
    expect(Array.from(bodyBytes("AAH/", "base64"))).toEqual([0, 1, 255]);
    expect(Array.from(bodyBytes("é", undefined))).toEqual([0xc3, 0xa9]);
    expect(bodyBytes("not base64!", "base64")).toHaveLength(0);
  });
  it("previews base64 text with replacement characters, bad base64 as empty", () => {
    expect(previewText(btoa("hi \xff"), "base64")).toBe("hi \ufffd");
    expect(previewText("@@@", "base64")).toBe("");
    expect(previewText("plain", "text")).toBe("plain");
  });
  it("builds image sources and the preview policy", () => {
    expect(imageSource("image/png", "AAAA", "base64")).toBe("data:image/png;base64,AAAA");
    expect(imageSource("image/svg+xml", "<svg a='1'/>", undefined)).toBe(
      "data:image/svg+xml;charset=utf-8,%3Csvg%20a%3D'1'%2F%3E",
    );
    expect(htmlPreviewDocument("<p>x</p>")).toBe(
      `<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src data:; style-src 'unsafe-inline'"><p>x</p>`,
    );
  });
});

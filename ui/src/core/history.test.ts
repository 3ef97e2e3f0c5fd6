import { describe, expect, test } from "vitest";
import { dayLabel, groupByDay, historyFigures, searchHistory, splitDisplayUrl } from "./history";
import { historyEntry } from "./testing";

const entry = (id: string, method: string, url: string, status: number, at?: string) =>
  historyEntry(id, {
    status,
    ...(at ? { at } : {}),
    snapshot: { method, url, params: [], headers: [], body: { mode: "none", content: "" }, auth: { type: "none" } },
  });

describe("day labels", () => {
  const now = new Date(2026, 2, 10, 0, 30); // 10 Mar 2026, 00:30 local
  test.each<[string | undefined, string]>([
    [new Date(2026, 2, 10, 0, 1).toISOString(), "Today"],
    [new Date(2026, 2, 9, 23, 59).toISOString(), "Yesterday"],
    [new Date(2026, 2, 3, 12).toISOString(), "3 Mar"],
    [new Date(2024, 2, 3, 12).toISOString(), "3 Mar 2024"],
    [new Date(2026, 2, 11, 9).toISOString(), "Today"],
    ["not a date", "Earlier"],
    [undefined, "Earlier"],
  ])("%s → %s", (at, label) => {
    expect(dayLabel(at, now)).toBe(label);
  });

  test("a heading stands before each change of day only", () => {
    const now = new Date(2026, 2, 10, 12);
    const items = groupByDay(
      [
        entry("a", "GET", "u", 200, new Date(2026, 2, 10, 11).toISOString()),
        entry("b", "GET", "u", 200, new Date(2026, 2, 10, 9).toISOString()),
        entry("c", "GET", "u", 200, new Date(2026, 2, 9, 9).toISOString()),
        entry("d", "GET", "u", 200),
      ],
      now,
    );
    expect(items.map((i) => (i.kind === "heading" ? i.label : i.entry.id))).toEqual([
      "Today",
      "a",
      "b",
      "Yesterday",
      "c",
      "Earlier",
      "d",
    ]);
  });
});

test("search needs every word in method, URL and status", () => {
  const list = [
    entry("1", "POST", "http://h/posts", 201),
    entry("2", "GET", "http://h/posts", 201),
    entry("3", "GET", "http://h/post/201x", 404),
    entry("4", "POST", "http://h/a", 500),
  ];
  expect(searchHistory(list, "post 201").map((e) => e.id)).toEqual(["1", "2", "3"]);
  expect(searchHistory(list, "  POST   500 ").map((e) => e.id)).toEqual(["4"]);
  expect(searchHistory(list, "")).toHaveLength(4);
});

test.each<[number, number, number, string]>([
  [200, 12.4, 512, "200 · 12 ms · 512 B"],
  [404, -3, 1536, "404 · 0 ms · 1.5 KB"],
  [500, 1000, 5 * 1048576, "500 · 1000 ms · 5.0 MB"],
  [0, 10, 10, "Blocked"],
])("figures of %i", (status, timeMs, sizeBytes, out) => {
  expect(historyFigures({ status, timeMs, sizeBytes })).toBe(out);
});

test.each<[string, { host: string; path: string }]>([
  ["https://api.example.com/", { host: "api.example.com", path: "" }],
  ["http://h:3000/users?x=1", { host: "h:3000", path: "/users?x=1" }],
  ["{{baseUrl}}/users", { host: "{{baseUrl}}", path: "/users" }],
  ["h?q", { host: "h", path: "?q" }],
])("display URL of %s", (url, out) => {
  expect(splitDisplayUrl(url)).toEqual(out);
});

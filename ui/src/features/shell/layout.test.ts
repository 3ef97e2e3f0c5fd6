import { afterEach, describe, expect, it } from "vitest";
import { readAppearance } from "../../ui";
import { clampSidebar, clampSplit, readSidebarWidth, readSplit } from "./layout";

afterEach(() => localStorage.clear());

describe("layout limits", () => {
  it.each([
    [5000, 1200, 480],
    [100, 1200, 200],
    [300, 1200, 300],
    [300, 400, 200],
  ])("sidebar %i on a %i px window opens at %i", (stored, windowWidth, expected) => {
    expect(clampSidebar(stored, windowWidth)).toBe(expected);
  });

  it.each([
    [0.9, 0.72],
    [0.1, 0.28],
    [0.5, 0.5],
  ])("split %d opens at %d", (stored, expected) => {
    expect(clampSplit(stored)).toBe(expected);
  });

  it.each([
    ["pelkan-split", "0.9", () => readSplit(), 0.72],
    ["pelkan-split", "junk", () => readSplit(), 0.56],
    ["pelkan-sidebar-width", "", () => readSidebarWidth(), 280],
    ["pelkan-sidebar-width", "333", () => readSidebarWidth(), 333],
    ["pelkan-appearance", "dark", () => readAppearance(), "dark"],
    ["pelkan-appearance", "blue", () => readAppearance(), "system"],
  ] as const)("stored %s = %j", (key, value, readIt, expected) => {
    localStorage.setItem(key, value);
    expect(readIt()).toBe(expected);
  });
});

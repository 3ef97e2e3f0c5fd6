import { describe, expect, it } from "vitest";
import { badgeClass, badgeColour, badgeInitials, djb2, methodLabel, paletteColours } from "./badges";

describe("environment badges", () => {
  const cases: [string, string, string][] = [
    ["Production EU", "#b91c1c", "PE"],
    ["QA", "#b45309", "Qa"],
    ["localhost", "#15803d", "Lo"],
    ["api-prod", "#b91c1c", "AP"],
    ["production-like", "#b91c1c", "PL"],
    ["preprod", "#b45309", "Pr"],
    ["pre-prod", "#b45309", "PP"],
    ["Pre-Prod EU", "#b45309", "PP"],
    ["prod (pre-prod mirror)", "#b91c1c", "P("],
    ["staging", "#b45309", "St"],
    ["local dev", "#15803d", "LD"],
    ["a.b/c", "", "AB"],
    ["éclair", "", "Éc"],
    ["𝒳yz", "", "𝒳y"],
  ];
  it.each(cases)("%j", (name, colour, initials) => {
    if (colour) expect(badgeColour(name)).toBe(colour);
    expect(badgeInitials(name)).toBe(initials);
  });

  it.each(["prod_api", "product", "   ", "Acme"])("%j takes a palette colour by djb2", (name) => {
    expect(badgeClass(name)).toBe("palette");
    expect(badgeColour(name)).toBe(paletteColours[djb2(name.trim().toLowerCase()) % 5]);
  });

  it("palette colour ignores case and surrounding spaces", () => {
    expect(badgeColour("  Acme Corp ")).toBe(badgeColour("acme corp"));
  });

  it("djb2 wraps at 2^32", () => {
    // "abcdefghij" overflows 32 bits; computed with big integers here.
    let h = 5381n;
    for (const c of "abcdefghij") h = (h * 33n + BigInt(c.charCodeAt(0))) % 2n ** 32n;
    expect(djb2("abcdefghij")).toBe(Number(h));
  });

  it("blank name gives ?", () => {
    expect(badgeInitials("  ")).toBe("?");
    expect(badgeInitials("-_./")).toBe("?");
  });

  it.each([
    ["DELETE", "DEL"],
    ["OPTIONS", "OPT"],
    ["GET", "GET"],
    ["PURGE", "PURGE"],
  ])("method %s", (m, l) => {
    expect(methodLabel(m)).toBe(l);
  });
});

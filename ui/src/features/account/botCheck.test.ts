import { describe, expect, it } from "vitest";
import { originOf, readBotCheckMessage } from "./botCheck";

const origin = "http://127.0.0.1:4100";
const frame = {} as Window;
const other = {} as Window;

describe("bot-check messages", () => {
  it.each([
    {
      name: "a token from the frame",
      data: { type: "pelkan-bot-check", token: "t-1" },
      from: origin,
      source: frame,
      report: { token: "t-1" },
    },
    {
      name: "a failure without a token",
      data: { type: "pelkan-bot-check" },
      from: origin,
      source: frame,
      report: { token: "" },
    },
    {
      name: "a failure with an empty token",
      data: { type: "pelkan-bot-check", token: "" },
      from: origin,
      source: frame,
      report: { token: "" },
    },
    {
      name: "a token that is not text counts as failure",
      data: { type: "pelkan-bot-check", token: 7 },
      from: origin,
      source: frame,
      report: { token: "" },
    },
    {
      name: "another type",
      data: { type: "pelkan-bot-check-again", token: "t" },
      from: origin,
      source: frame,
      report: null,
    },
    { name: "a bare string", data: "pelkan-bot-check", from: origin, source: frame, report: null },
    { name: "no data", data: null, from: origin, source: frame, report: null },
    {
      name: "another origin",
      data: { type: "pelkan-bot-check", token: "t" },
      from: "http://127.0.0.1:4101",
      source: frame,
      report: null,
    },
    {
      name: "the same host over https",
      data: { type: "pelkan-bot-check", token: "t" },
      from: "https://127.0.0.1:4100",
      source: frame,
      report: null,
    },
    {
      name: "another window",
      data: { type: "pelkan-bot-check", token: "t" },
      from: origin,
      source: other,
      report: null,
    },
    {
      name: "no window at all",
      data: { type: "pelkan-bot-check", token: "t" },
      from: origin,
      source: null,
      report: null,
    },
  ])("$name", ({ data, from, source, report }) => {
    expect(readBotCheckMessage({ data, origin: from, source }, frame, origin)).toEqual(report);
  });

  it("ignores everything while no frame exists", () => {
    expect(
      readBotCheckMessage({ data: { type: "pelkan-bot-check", token: "t" }, origin, source: null }, null, origin),
    ).toBeNull();
  });

  it.each([
    ["http://127.0.0.1:4100", "http://127.0.0.1:4100"],
    ["https://app.example.test/", "https://app.example.test"],
    ["https://app.example.test:443/base", "https://app.example.test"],
    ["not an address", null],
  ])("the origin of %s", (base, expected) => {
    expect(originOf(base)).toBe(expected);
  });
});

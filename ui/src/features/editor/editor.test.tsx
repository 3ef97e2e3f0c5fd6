import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { bodyCount, filledRowCount, type KeyValueRow, type RequestBody } from "../../core";
import { switchBodyMode } from "./BodyTab";
import { freshAuth } from "./AuthTab";
import { KeyValueTable } from "./KeyValueTable";

afterEach(cleanup);

const row = (key: string, value: string, enabled = true): KeyValueRow => ({ key, value, enabled });

describe("switching the body type", () => {
  const form: RequestBody = { mode: "urlencoded", content: "a=1", rows: [row("a", "1"), row("off", "x", false)] };
  const cases: [string, RequestBody, RequestBody["mode"], RequestBody][] = [
    [
      "urlencoded to form keeps the rows, typed text",
      form,
      "form",
      {
        mode: "form",
        content: "a=1",
        rows: [
          { ...row("a", "1"), type: "text" },
          { ...row("off", "x", false), type: "text" },
        ],
      },
    ],
    ["form to json starts empty", { ...form, mode: "form" }, "json", { mode: "json", content: "" }],
    ["json to raw keeps the text", { mode: "json", content: '{"a":1}' }, "raw", { mode: "raw", content: '{"a":1}' }],
    ["raw to none keeps the text", { mode: "raw", content: "x" }, "none", { mode: "none", content: "x" }],
    [
      "raw to urlencoded offers rows split from the text",
      { mode: "raw", content: "k=v&w" },
      "urlencoded",
      { mode: "urlencoded", content: "k=v&w=", rows: [row("k", "v"), row("w", "")] },
    ],
    [
      "json to form starts with no rows",
      { mode: "json", content: '{"a":"b=c"}' },
      "form",
      { mode: "form", content: "", rows: [] },
    ],
  ];
  it.each(cases)("%s", (_n, body, mode, expected) => {
    expect(switchBodyMode(body, mode)).toEqual(expected);
  });

  it("a form body with only disabled rows counts nothing", () => {
    expect(bodyCount({ mode: "form", content: "", rows: [row("a", "1", false)] })).toBe(0);
    expect(filledRowCount([row("  ", "x"), row("h", "1", false), row("k", "")])).toBe(1);
  });

  it.each([
    ["bearer", { type: "bearer", token: "", hasValue: false, secretEdit: "set", secretOriginal: null }],
    ["basic", { type: "basic", username: "", password: "", hasValue: false, secretEdit: "set", secretOriginal: null }],
    [
      "apikey",
      { type: "apikey", key: "", value: "", in: "header", hasValue: false, secretEdit: "set", secretOriginal: null },
    ],
    ["none", { type: "none" }],
  ] as const)("a fresh %s record", (type, expected) => {
    expect(freshAuth(type)).toEqual(expected);
  });
});

function Table({ initial, log }: { initial: KeyValueRow[]; log: KeyValueRow[][] }) {
  const [rows, setRows] = useState(initial);
  return (
    <KeyValueTable
      label="Query parameters"
      rows={rows}
      onChange={(r) => {
        log.push(r);
        setRows(r);
      }}
    />
  );
}

describe("KeyValueTable", () => {
  it("typing into the trailing line adds a row and a new empty line appears; other lines change in place", async () => {
    const user = userEvent.setup();
    const log: KeyValueRow[][] = [];
    render(<Table initial={[row("a", "1")]} log={log} />);
    await user.type(screen.getAllByLabelText("Key")[1]!, "b");
    expect(log.at(-1)).toEqual([row("a", "1"), row("b", "")]);
    expect(screen.getAllByLabelText("Key")).toHaveLength(3);
    await user.type(screen.getAllByLabelText("Value")[0]!, "2");
    expect(log.at(-1)).toEqual([row("a", "12"), row("b", "")]);
    await user.click(screen.getByRole("checkbox", { name: "Enable a" }));
    expect(log.at(-1)?.[0]?.enabled).toBe(false);
    expect(screen.getByRole("checkbox", { name: "Enable row" })).toBeChecked();
  });

  it("cuts a description at 1,000 characters", () => {
    const log: KeyValueRow[][] = [];
    render(<Table initial={[row("a", "1")]} log={log} />);
    fireEvent.change(screen.getAllByLabelText("Description")[0]!, { target: { value: "d".repeat(1200) } });
    expect(log.at(-1)?.[0]?.description).toHaveLength(1000);
  });

  it("keeps the focus and every key typed when a key grows long enough for its tooltip", async () => {
    const user = userEvent.setup();
    const log: KeyValueRow[][] = [];
    render(<Table initial={[row("a", "1")]} log={log} />);
    const key = screen.getAllByLabelText("Key")[0]!;
    await user.click(key);
    await user.keyboard("b".repeat(30));
    expect(log.at(-1)?.[0]?.key).toBe("a" + "b".repeat(30));
    expect(document.activeElement).toBe(screen.getAllByLabelText("Key")[0]);
  });
});

import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { DropdownMenu } from "radix-ui";
import { MenuButton, SimpleSelect } from "./controls";

afterEach(cleanup);

function Method({ log = [] as string[] }) {
  const [value, setValue] = useState("GET");
  return (
    <SimpleSelect
      label="Method"
      value={value}
      options={[
        ["GET", "GET"],
        ["POST", "POST"],
      ]}
      onChange={(v) => {
        log.push(v);
        setValue(v);
      }}
    />
  );
}

const select = () => screen.getByRole("combobox", { name: "Method" });

describe("a select before it is approached", () => {
  it("shows its choice as a closed combobox of the same name and builds no list", () => {
    render(<Method />);
    expect(select()).toHaveTextContent("GET");
    expect(select()).toHaveAttribute("aria-expanded", "false");
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("is mounted by the pointer coming over it, before the pointer can press", () => {
    render(<Method />);
    const standIn = select();
    // Dispatched as the browser does, outside act(): nothing flushes the
    // update but the select itself, so the next event finds the real trigger.
    const env = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
    env.IS_REACT_ACT_ENVIRONMENT = false;
    try {
      standIn.dispatchEvent(new MouseEvent("pointerover", { bubbles: true }));
      expect(standIn.isConnected).toBe(false);
    } finally {
      env.IS_REACT_ACT_ENVIRONMENT = true;
    }
    expect(select()).toHaveTextContent("GET");
  });

  it("hands the keyboard's focus to the mounted select, which then picks by typing", () => {
    const log: string[] = [];
    render(<Method log={log} />);
    const standIn = select();
    act(() => standIn.focus());
    expect(standIn.isConnected).toBe(false);
    expect(document.activeElement).toBe(select());
    fireEvent.keyDown(select(), { key: "p" });
    expect(log).toEqual(["POST"]);
    expect(select()).toHaveTextContent("POST");
  });

  it("opens on a touch's click, the focus of the touch mounting nothing before it", () => {
    render(<Method />);
    const standIn = select();
    fireEvent.pointerDown(standIn, { pointerType: "touch" });
    act(() => standIn.focus());
    expect(standIn.isConnected).toBe(true);
    fireEvent.click(standIn);
    expect(screen.getByRole("listbox")).toBeInTheDocument();
    expect(screen.getByRole("option", { name: "POST" })).toBeInTheDocument();
  });
});

describe("a menu before its first opening", () => {
  function More({ picked }: { picked: string[] }) {
    return (
      <MenuButton label="More" icon="…" align="end">
        <DropdownMenu.Item onSelect={() => picked.push("Duplicate")}>Duplicate</DropdownMenu.Item>
      </MenuButton>
    );
  }
  const more = () => screen.getByRole("button", { name: "More" });

  it.each([
    ["a press", () => fireEvent.pointerDown(more(), { button: 0, pointerType: "mouse" })],
    ["Enter", () => fireEvent.keyDown(more(), { key: "Enter" })],
    ["the down arrow", () => fireEvent.keyDown(more(), { key: "ArrowDown" })],
  ])("opens, mounted, on %s, and its items work", (_, open) => {
    const picked: string[] = [];
    render(<More picked={picked} />);
    expect(more()).toHaveAttribute("aria-haspopup", "menu");
    expect(screen.queryByRole("menu")).toBeNull();
    open();
    fireEvent.click(screen.getByRole("menuitem", { name: "Duplicate" }));
    expect(picked).toEqual(["Duplicate"]);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it.each([
    ["a right press", () => fireEvent.pointerDown(more(), { button: 2, pointerType: "mouse" })],
    ["a press with Control", () => fireEvent.pointerDown(more(), { button: 0, ctrlKey: true, pointerType: "mouse" })],
    ["another key", () => fireEvent.keyDown(more(), { key: "a" })],
  ])("stays closed on %s", (_, act) => {
    render(<More picked={[]} />);
    act();
    expect(screen.queryByRole("menu")).toBeNull();
  });
});

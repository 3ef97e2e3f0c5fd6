import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { TOOLTIP_DELAY, Tip, placeTip } from "./tip";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));
const tip = () => screen.queryByRole("tooltip");
const button = (name: string) => screen.getByRole("button", { name });
const mouse = { pointerType: "mouse" };

function Two({ onFocus }: { onFocus?: () => void }) {
  return (
    <>
      <Tip content="Save this">
        <button type="button" onFocus={onFocus}>
          A
        </button>
      </Tip>
      <Tip content="Send it">
        <button type="button">B</button>
      </Tip>
    </>
  );
}

describe("a tip", () => {
  it("shows after the pointer rests, describes its control, and goes when the pointer leaves", () => {
    render(<Two />);
    fireEvent.pointerMove(button("A"), mouse);
    wait(TOOLTIP_DELAY - 1);
    expect(tip()).toBeNull();
    wait(1);
    expect(tip()).toHaveTextContent("Save this");
    expect(button("A")).toHaveAccessibleDescription("Save this");
    fireEvent.pointerLeave(button("A"), mouse);
    expect(tip()).toBeNull();
    expect(button("A")).not.toHaveAttribute("aria-describedby");
  });

  it("shows the next at once when the pointer runs on to it, and waits again after a pause", () => {
    render(<Two />);
    fireEvent.pointerMove(button("A"), mouse);
    wait(TOOLTIP_DELAY);
    fireEvent.pointerLeave(button("A"), mouse);
    fireEvent.pointerMove(button("B"), mouse);
    expect(tip()).toHaveTextContent("Send it");
    fireEvent.pointerLeave(button("B"), mouse);
    wait(1000);
    fireEvent.pointerMove(button("A"), mouse);
    expect(tip()).toBeNull();
    wait(TOOLTIP_DELAY);
    expect(tip()).toHaveTextContent("Save this");
  });

  it.each([
    ["a touch", () => fireEvent.pointerMove(button("A"), { pointerType: "touch" })],
    [
      "a press before the delay ends",
      () => {
        fireEvent.pointerMove(button("A"), mouse);
        fireEvent.pointerDown(button("A"), mouse);
        fireEvent.pointerUp(button("A"), mouse);
        fireEvent.pointerMove(button("A"), mouse);
      },
    ],
    [
      "the focus a press gives",
      () => {
        fireEvent.pointerDown(button("A"), mouse);
        fireEvent.focus(button("A"));
      },
    ],
  ])("shows nothing for %s", (_, act) => {
    render(<Two />);
    act();
    wait(TOOLTIP_DELAY * 4);
    expect(tip()).toBeNull();
  });

  it("shows at once on keyboard focus, keeps the control's own handler, and goes on Escape or blur", () => {
    const onFocus = vi.fn();
    render(<Two onFocus={onFocus} />);
    act(() => button("A").focus());
    expect(onFocus).toHaveBeenCalledTimes(1);
    expect(tip()).toHaveTextContent("Save this");
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(tip()).toBeNull();
    act(() => button("B").focus());
    expect(tip()).toHaveTextContent("Send it");
    act(() => button("B").blur());
    expect(tip()).toBeNull();
  });

  it("shows one tip at a time", () => {
    render(<Two />);
    act(() => button("A").focus());
    fireEvent.pointerMove(button("B"), mouse);
    wait(TOOLTIP_DELAY);
    expect(screen.getAllByRole("tooltip")).toHaveLength(1);
    expect(tip()).toHaveTextContent("Send it");
  });

  it("keeps its control, and the focus in it, when its text comes and goes", () => {
    function Field() {
      const [value, setValue] = useState("");
      return (
        <Tip content={value.length > 3 ? value : null}>
          <input aria-label="Key" value={value} onChange={(e) => setValue(e.target.value)} />
        </Tip>
      );
    }
    render(<Field />);
    const input = screen.getByLabelText("Key");
    act(() => input.focus());
    for (const value of ["abc", "abcd", "ab", "abcdef"]) {
      fireEvent.change(input, { target: { value } });
      expect(screen.getByLabelText("Key")).toBe(input);
      expect(document.activeElement).toBe(input);
    }
    // Focused before its text came: the tip shows only when asked again.
    expect(tip()).toBeNull();
    act(() => input.blur());
    act(() => input.focus());
    expect(tip()).toHaveTextContent("abcdef");
    fireEvent.change(input, { target: { value: "a" } });
    expect(tip()).toBeNull();
  });
});

describe("where a tip goes", () => {
  const view = { width: 1000, height: 800 };
  const size = { width: 100, height: 20 };
  const control = (left: number, top: number) => ({ left, top, width: 40, height: 30 });
  it.each([
    ["below, centred", control(400, 100), "bottom", { side: "bottom", x: 370, y: 136 }],
    ["above when the window's foot is too near", control(400, 760), "bottom", { side: "top", x: 370, y: 734 }],
    ["below when asked above at the window's top", control(400, 4), "top", { side: "bottom", x: 370, y: 40 }],
    ["kept inside the window's right edge", control(960, 100), "bottom", { side: "bottom", x: 892, y: 136 }],
    ["kept inside its left edge", control(0, 100), "bottom", { side: "bottom", x: 8, y: 136 }],
    ["to the right, centred", control(10, 300), "right", { side: "right", x: 56, y: 305 }],
    ["to the left when the right has no room", control(940, 300), "right", { side: "left", x: 834, y: 305 }],
    ["to the right, kept inside the top", control(10, 0), "right", { side: "right", x: 56, y: 8 }],
  ] as const)("%s", (_, at, side, expected) => {
    expect(placeTip(at, size, side, view)).toEqual(expected);
  });
});

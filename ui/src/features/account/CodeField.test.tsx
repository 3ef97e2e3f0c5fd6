import { useRef, useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { CodeField } from "./CodeField";

function Harness({ initial }: { initial: string }) {
  const [code, setCode] = useState(initial);
  const password = useRef<HTMLInputElement>(null);
  return (
    <>
      <CodeField value={code} onChange={setCode} onComplete={() => password.current?.focus()} />
      <input ref={password} aria-label="Password" />
      <output aria-label="Code">{code}</output>
    </>
  );
}

afterEach(cleanup);

const box = (n: number) => screen.getByRole("textbox", { name: `Digit ${n} of 6` });

type Case = {
  name: string;
  initial: string;
  at: number;
  act: (user: ReturnType<typeof userEvent.setup>, target: HTMLElement) => Promise<void> | void;
  code: string;
  focus: string;
};

const cases: Case[] = [
  {
    name: "typing digits fills and moves on",
    initial: "",
    at: 1,
    act: (u) => u.keyboard("12"),
    code: "12",
    focus: "Digit 3 of 6",
  },
  {
    name: "letters, spaces and hyphens are dropped",
    initial: "",
    at: 1,
    act: (u) => u.keyboard("a -x"),
    code: "",
    focus: "Digit 1 of 6",
  },
  {
    name: "typing over a digit replaces it",
    initial: "1234",
    at: 2,
    act: (u) => u.keyboard("9"),
    code: "1934",
    focus: "Digit 3 of 6",
  },
  {
    name: "the sixth digit moves to the password",
    initial: "12345",
    at: 6,
    act: (u) => u.keyboard("6"),
    code: "123456",
    focus: "Password",
  },
  {
    name: "retyping a digit of a whole code moves on",
    initial: "123456",
    at: 1,
    act: (u) => u.keyboard("9"),
    code: "923456",
    focus: "Digit 2 of 6",
  },
  {
    name: "a box past the end fills the next free position",
    initial: "1",
    at: 5,
    act: (u) => u.keyboard("7"),
    code: "17",
    focus: "Digit 3 of 6",
  },
  {
    name: "pasting a whole code with a hyphen fills all six",
    initial: "",
    at: 3,
    act: (u) => u.paste("123-456"),
    code: "123456",
    focus: "Password",
  },
  {
    name: "a pasted whole code replaces the old one",
    initial: "999",
    at: 2,
    act: (u) => u.paste(" 12 34 56 78"),
    code: "123456",
    focus: "Password",
  },
  {
    name: "a short paste fills from the current box",
    initial: "1234",
    at: 2,
    act: (u) => u.paste("9-8"),
    code: "1984",
    focus: "Digit 4 of 6",
  },
  {
    name: "a paste without digits changes nothing",
    initial: "12",
    at: 3,
    act: (u) => u.paste("abc"),
    code: "12",
    focus: "Digit 3 of 6",
  },
  {
    name: "Backspace removes the current digit and closes up",
    initial: "1234",
    at: 2,
    act: (u) => u.keyboard("{Backspace}"),
    code: "134",
    focus: "Digit 2 of 6",
  },
  {
    name: "Backspace in an empty box removes the previous digit",
    initial: "12",
    at: 3,
    act: (u) => u.keyboard("{Backspace}"),
    code: "1",
    focus: "Digit 2 of 6",
  },
  {
    name: "Backspace in the empty first box does nothing",
    initial: "",
    at: 1,
    act: (u) => u.keyboard("{Backspace}"),
    code: "",
    focus: "Digit 1 of 6",
  },
  {
    name: "Left moves back",
    initial: "123",
    at: 3,
    act: (u) => u.keyboard("{ArrowLeft}"),
    code: "123",
    focus: "Digit 2 of 6",
  },
  {
    name: "Right moves on",
    initial: "123",
    at: 3,
    act: (u) => u.keyboard("{ArrowRight}"),
    code: "123",
    focus: "Digit 4 of 6",
  },
  {
    name: "Left stops at the first box",
    initial: "1",
    at: 1,
    act: (u) => u.keyboard("{ArrowLeft}"),
    code: "1",
    focus: "Digit 1 of 6",
  },
  {
    name: "Right stops at the last box",
    initial: "1",
    at: 6,
    act: (u) => u.keyboard("{ArrowRight}"),
    code: "1",
    focus: "Digit 6 of 6",
  },
  {
    name: "an autofilled code in the first box is taken whole",
    initial: "",
    at: 1,
    act: (_, target) => {
      fireEvent.change(target, { target: { value: "654321" } });
    },
    code: "654321",
    focus: "Password",
  },
];

describe("six-digit code field", () => {
  it.each(cases)("$name", async ({ initial, at, act: action, code, focus }) => {
    const user = userEvent.setup();
    render(<Harness initial={initial} />);
    const target = box(at);
    act(() => target.focus());
    await action(user, target);
    expect(screen.getByRole("status", { name: "Code" })).toHaveTextContent(new RegExp(`^${code}$`));
    expect(document.activeElement).toHaveAccessibleName(focus);
    for (let n = 1; n <= 6; n++) expect(box(n)).toHaveValue(code[n - 1] ?? "");
  });

  it("selects a box's digit when it is focused", async () => {
    render(<Harness initial="42" />);
    act(() => box(2).focus());
    const input = box(2) as HTMLInputElement;
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 1]);
  });
});

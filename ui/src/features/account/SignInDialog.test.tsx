import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { setTransport } from "../../core/native";
import { SignInLayer } from "./SignInDialog";
import { closeAccountDialog, openAccountDialog } from "./state";

const base = "http://127.0.0.1:4100";

type Call = { method: string; args: readonly unknown[] };
let calls: Call[];
// What VerifyEmailCode answers: a user, or the error record the host sends.
let verifyAnswer: { ok: unknown } | { error: unknown };

beforeEach(() => {
  calls = [];
  verifyAnswer = { ok: { id: "u1", name: "", email: "ada@example.test" } };
  setTransport({
    call: async (_id, method, args) => {
      calls.push({ method, args });
      if (method === "WebApp") return base;
      if (method === "StartEmailCode") return { challengeId: "ch-1", resendAfterS: 30 };
      if (method === "VerifyEmailCode") {
        if ("error" in verifyAnswer) throw verifyAnswer.error;
        return verifyAnswer.ok;
      }
      return null;
    },
    cancel: () => {},
  });
});

afterEach(() => {
  act(() => closeAccountDialog());
  cleanup();
  setTransport(undefined);
});

function giveToken(token: string) {
  const frame = document.querySelector<HTMLIFrameElement>('iframe[title="Security check"]')!;
  act(() => {
    window.dispatchEvent(
      new MessageEvent("message", {
        data: { type: "pelkan-bot-check", token },
        origin: base,
        source: frame.contentWindow,
      }),
    );
  });
}

const digit = (n: number) => screen.getByRole("textbox", { name: `Digit ${n} of 6` });
const sent = (method: string) => calls.filter((c) => c.method === method);

// Opens "Create a free account" and reaches the code step with one token.
async function toCodeStep() {
  render(<SignInLayer />);
  act(() => openAccountDialog("sign-up"));
  fireEvent.change(screen.getByRole("textbox", { name: "Email" }), { target: { value: " ada@example.test " } });
  // The frame may be in place a moment before the window listens to it.
  await waitFor(() => {
    expect(document.querySelector('iframe[title="Security check"]')).not.toBeNull();
    giveToken("t-1");
    expect(screen.getByRole("button", { name: "Continue" })).toBeEnabled();
  });
  fireEvent.click(screen.getByRole("button", { name: "Continue" }));
  await screen.findByRole("heading", { name: "Check your email" });
  expect(sent("StartEmailCode").map((c) => c.args)).toEqual([["ada@example.test", "t-1"]]);
}

function enter(code: string, password: string) {
  if (code) fireEvent.paste(digit(1), { clipboardData: { getData: () => code } });
  fireEvent.change(screen.getByLabelText("Choose a password", { selector: "input" }), { target: { value: password } });
  fireEvent.click(screen.getByRole("button", { name: "Create account" }));
}

describe("the code step refuses what cannot succeed before anything is sent", () => {
  it.each([
    {
      name: "no code",
      code: "",
      password: "a-good-long-password",
      error: "Enter the 6-digit code from the email.",
      focus: "Digit 1 of 6",
    },
    {
      name: "five digits",
      code: "12345",
      password: "a-good-long-password",
      error: "Enter the 6-digit code from the email.",
      focus: "Digit 6 of 6",
    },
    {
      name: "a nine-character password",
      code: "123456",
      password: "nine-char",
      error: "Use at least 10 characters for the password.",
      focus: "Choose a password",
    },
    // Ten UTF-16 units, five characters.
    {
      name: "five emoji",
      code: "123456",
      password: "🔑🔑🔑🔑🔑",
      error: "Use at least 10 characters for the password.",
      focus: "Choose a password",
    },
  ])("$name", async ({ code, password, error, focus }) => {
    await toCodeStep();
    enter(code, password);
    expect(screen.getByRole("alert")).toHaveTextContent(error);
    expect(document.activeElement).toHaveAccessibleName(focus);
    expect(sent("VerifyEmailCode")).toEqual([]);
  });

  it("ten characters are enough, and the code, challenge and password go out unchanged", async () => {
    await toCodeStep();
    enter("123456", "ten-chars!");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(sent("VerifyEmailCode").map((c) => c.args)).toEqual([["ch-1", "123456", "ten-chars!"]]);
  });
});

describe("a refused code", () => {
  it.each([
    { code: "too_many_attempts", expired: true },
    { code: "expired_code", expired: true },
    { code: "invalid_code", expired: false },
  ])("$code", async ({ code, expired }) => {
    verifyAnswer = { error: { code, message: "Refused: " + code + "." } };
    await toCodeStep();
    enter("123456", "a-good-long-password");
    await screen.findByText("Refused: " + code + ".");
    const boxes = [1, 2, 3, 4, 5, 6].map(digit);
    if (expired) {
      expect(boxes.map((b) => (b as HTMLInputElement).value)).toEqual(["", "", "", "", "", ""]);
      for (const b of boxes) expect(b).toBeDisabled();
      expect(screen.getByRole("button", { name: "Send a new code" })).toBeInTheDocument();
      expect(screen.queryByRole("button", { name: "Create account" })).toBeNull();
      expect(screen.queryByRole("button", { name: /^Resend code/ })).toBeNull();
    } else {
      await waitFor(() => expect(document.activeElement).toBe(digit(1)));
      for (const b of boxes) expect(b).toHaveAttribute("aria-invalid", "true");
      // The countdown runs on the real clock, so a slow run may see it past 30.
      const resend = screen.getByRole("button", { name: /^Resend code in \d+s$/ });
      expect(resend).toBeDisabled();
      const left = Number(/in (\d+)s/.exec(resend.textContent ?? "")?.[1]);
      expect(left).toBeGreaterThan(0);
      expect(left).toBeLessThanOrEqual(30);
    }
  });

  it("Send a new code spends the fresh token, never the one already used", async () => {
    verifyAnswer = { error: { code: "expired_code", message: "The code expired." } };
    await toCodeStep();
    enter("123456", "a-good-long-password");
    const renew = await screen.findByRole("button", { name: "Send a new code" });
    expect(renew).toBeDisabled();
    giveToken("t-2");
    fireEvent.click(renew);
    await screen.findByRole("button", { name: "Create account" });
    expect(sent("StartEmailCode").map((c) => c.args[1])).toEqual(["t-1", "t-2"]);
    for (const n of [1, 2, 3, 4, 5, 6]) expect(digit(n)).toBeEnabled();
  });
});

import { useImperativeHandle, forwardRef, createRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import { setTransport } from "../../core/native";
import { BotCheckFrame, botCheckTimeoutMs, useBotCheck, type BotCheck } from "./botCheck";

const base = "http://127.0.0.1:4100";

const Probe = forwardRef<BotCheck>(function Probe(_, ref) {
  const check = useBotCheck();
  useImperativeHandle(ref, () => check);
  return <BotCheckFrame check={check} />;
});

function frameWindow(): Window {
  const frame = document.querySelector<HTMLIFrameElement>('iframe[title="Security check"]');
  if (!frame?.contentWindow) throw new Error("no frame");
  return frame.contentWindow;
}

function report(token: string | undefined, source: Window = frameWindow(), origin = base) {
  act(() => {
    window.dispatchEvent(new MessageEvent("message", { data: { type: "pelkan-bot-check", token }, origin, source }));
  });
}

async function mount() {
  const ref = createRef<BotCheck>();
  render(<Probe ref={ref} />);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
  return () => ref.current!;
}

beforeEach(() => {
  vi.useFakeTimers();
  setTransport({ call: async (_id, method) => (method === "WebApp" ? base + "/" : null), cancel: () => {} });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  setTransport(undefined);
});

describe("the bot check", () => {
  it("loads the web application's page in a hidden frame", async () => {
    await mount();
    const frame = document.querySelector("iframe")!;
    expect(frame.getAttribute("src")).toBe(base + "/bot-check");
    expect(frame.tabIndex).toBe(-1);
    expect(frame.getAttribute("aria-hidden")).toBe("true");
  });

  it("spends a token once and asks the frame for a fresh one", async () => {
    const check = await mount();
    report("t-1");
    expect(check().hasToken).toBe(true);
    const post = vi.spyOn(frameWindow(), "postMessage");
    let taken: string | null = null;
    act(() => {
      taken = check().takeToken();
    });
    expect(taken).toBe("t-1");
    expect(check().hasToken).toBe(false);
    expect(check().takeToken()).toBeNull();
    expect(post).toHaveBeenCalledTimes(1);
    expect(post).toHaveBeenCalledWith({ type: "pelkan-bot-check-again" }, base);

    // The fresh request has its own time-out.
    act(() => void vi.advanceTimersByTime(botCheckTimeoutMs - 1));
    expect(check().failed).toBe(false);
    act(() => void vi.advanceTimersByTime(1));
    expect(check().failed).toBe(true);
  });

  it("fails when the frame stays silent, and not before", async () => {
    const check = await mount();
    report("t-1", window);
    act(() => void vi.advanceTimersByTime(botCheckTimeoutMs - 1));
    expect(check()).toMatchObject({ failed: false, hasToken: false });
    act(() => void vi.advanceTimersByTime(1));
    expect(check().failed).toBe(true);
  });

  it("a report without a token fails and forgets the held one; a later token clears the failure", async () => {
    const check = await mount();
    report("t-1");
    report("");
    expect(check()).toMatchObject({ failed: true, hasToken: false });
    report("t-2");
    expect(check()).toMatchObject({ failed: false, hasToken: true });
  });

  it("Try again starts over in a new frame", async () => {
    const check = await mount();
    act(() => void vi.advanceTimersByTime(botCheckTimeoutMs));
    expect(check().failed).toBe(true);
    const old = document.querySelector("iframe")!;
    act(() => check().tryAgain());
    expect(check().failed).toBe(false);
    expect(old.isConnected).toBe(false);
    expect(document.querySelectorAll("iframe")).toHaveLength(1);
    report("t-3");
    expect(check().hasToken).toBe(true);
  });
});

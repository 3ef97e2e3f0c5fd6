// The invisible bot check: a hidden frame of the web application's "/bot-check"
// page reports a token by message; the window asks it for a fresh one after
// every use. Only the frame's own window, speaking from the web application's
// origin, is listened to.
import { useCallback, useEffect, useRef, useState } from "react";
import { webApp } from "./state";

export const botCheckTimeoutMs = 12_000;

export type BotCheckReport = { token: string };

// The report a message carries, or null when the message is not ours to read.
export function readBotCheckMessage(
  event: Pick<MessageEvent, "data" | "origin" | "source">,
  frameWindow: Window | null,
  origin: string,
): BotCheckReport | null {
  if (!frameWindow || event.source !== frameWindow) return null;
  if (event.origin !== origin) return null;
  const data: unknown = event.data;
  if (!data || typeof data !== "object") return null;
  const message = data as { type?: unknown; token?: unknown };
  if (message.type !== "pelkan-bot-check") return null;
  return { token: typeof message.token === "string" ? message.token : "" };
}

export function originOf(base: string): string | null {
  try {
    const origin = new URL(base).origin;
    return origin === "null" ? null : origin;
  } catch {
    return null;
  }
}

export type BotCheck = {
  // Address of the frame, or null while the web application's address is unknown.
  frameSrc: string | null;
  // Changes when "Try again" asks for a new frame.
  frameKey: number;
  frameRef: React.RefObject<HTMLIFrameElement | null>;
  hasToken: boolean;
  failed: boolean;
  // Takes the held token (it is used once) and asks the frame for a fresh one.
  takeToken: () => string | null;
  tryAgain: () => void;
};

export function useBotCheck(): BotCheck {
  const [base, setBase] = useState<string | null>(null);
  const [frameKey, setFrameKey] = useState(0);
  const [hasToken, setHasToken] = useState(false);
  const [failed, setFailed] = useState(false);
  const frameRef = useRef<HTMLIFrameElement | null>(null);
  const token = useRef<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const origin = base ? originOf(base) : null;

  const stopTimer = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  }, []);

  const fail = useCallback(() => {
    stopTimer();
    token.current = null;
    setHasToken(false);
    setFailed(true);
  }, [stopTimer]);

  const startTimer = useCallback(() => {
    stopTimer();
    timer.current = setTimeout(fail, botCheckTimeoutMs);
  }, [fail, stopTimer]);

  // Until the address is known there is no frame; a failure to learn it is a
  // failed check, and "Try again" asks once more.
  useEffect(() => {
    if (base) return;
    let live = true;
    webApp().then(
      (address) => {
        if (!live) return;
        if (originOf(address)) setBase(address);
        else fail();
      },
      () => {
        if (live) fail();
      },
    );
    return () => {
      live = false;
    };
  }, [base, frameKey, fail]);

  // A new frame (first load or "Try again") starts a new check.
  useEffect(() => {
    if (!origin) return;
    token.current = null;
    setHasToken(false);
    setFailed(false);
    startTimer();
    return stopTimer;
  }, [origin, frameKey, startTimer, stopTimer]);

  useEffect(() => {
    if (!origin) return;
    const onMessage = (event: MessageEvent) => {
      const report = readBotCheckMessage(event, frameRef.current?.contentWindow ?? null, origin);
      if (!report) return;
      stopTimer();
      if (report.token === "") {
        fail();
        return;
      }
      token.current = report.token;
      setHasToken(true);
      setFailed(false);
    };
    window.addEventListener("message", onMessage);
    return () => window.removeEventListener("message", onMessage);
  }, [origin, fail, stopTimer]);

  const takeToken = useCallback(() => {
    const held = token.current;
    if (held === null) return null;
    token.current = null;
    setHasToken(false);
    if (origin) {
      frameRef.current?.contentWindow?.postMessage({ type: "pelkan-bot-check-again" }, origin);
      startTimer();
    }
    return held;
  }, [origin, startTimer]);

  const tryAgain = useCallback(() => {
    token.current = null;
    setHasToken(false);
    setFailed(false);
    setFrameKey((key) => key + 1);
  }, []);

  return {
    frameSrc: base && origin ? base + "/bot-check" : null,
    frameKey,
    frameRef,
    hasToken,
    failed,
    takeToken,
    tryAgain,
  };
}

export function BotCheckFrame({ check }: { check: BotCheck }) {
  if (!check.frameSrc) return null;
  return (
    <iframe
      key={check.frameKey}
      ref={check.frameRef}
      src={check.frameSrc}
      title="Security check"
      tabIndex={-1}
      aria-hidden="true"
      style={{ position: "fixed", left: -10000, top: 0, width: 320, height: 80, border: 0 }}
    />
  );
}

// The account state lives outside the application state: it is not part of the
// workspace, is never saved with it, and changes only through these operations.
import { useSyncExternalStore } from "react";
import { readWelcomed, writeWelcomed } from "./welcomed";
import { nativeCall } from "./api";

export type User = { id: string; name: string; email: string };
export type Challenge = { challengeId: string; resendAfterS: number };
export type DialogView = "sign-in" | "sign-up";
export type AccountState = {
  user: User | null;
  dialog: "closed" | DialogView;
  // Bumped on every opening, so a reopened dialog starts fresh.
  dialogKey: number;
  welcomed: boolean;
};

let state: AccountState = { user: null, dialog: "closed", dialogKey: 0, welcomed: readWelcomed() };
const listeners = new Set<() => void>();

function update(patch: Partial<AccountState>) {
  const next = { ...state, ...patch };
  if (next.user && !next.welcomed) {
    // A signed-in user, by any route, has passed the welcome screen.
    writeWelcomed();
    next.welcomed = true;
  }
  state = next;
  for (const listener of listeners) listener();
}

export function getAccountState(): AccountState {
  return state;
}

export function subscribeAccount(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useAccount(): AccountState {
  return useSyncExternalStore(subscribeAccount, getAccountState, getAccountState);
}

export function isSignedIn(): boolean {
  return state.user !== null;
}

export function markWelcomed() {
  writeWelcomed();
  if (!state.welcomed) update({ welcomed: true });
}

export function openAccountDialog(view: DialogView) {
  update({ dialog: view, dialogKey: state.dialogKey + 1 });
}

export function closeAccountDialog() {
  if (state.dialog !== "closed") update({ dialog: "closed" });
}

function asUser(value: unknown): User | null {
  if (!value || typeof value !== "object") return null;
  const v = value as Record<string, unknown>;
  if (typeof v.id !== "string" || v.id === "") return null;
  return {
    id: v.id,
    name: typeof v.name === "string" ? v.name : "",
    email: typeof v.email === "string" ? v.email : "",
  };
}

// The stored user comes back at once, without the network; the service is asked
// about the session afterwards, and its answer counts only while the same user is
// still the one signed in (a sign-out or another sign-in meanwhile wins).
export async function startAccountCheck(): Promise<void> {
  let user: User | null;
  try {
    user = asUser(await nativeCall<unknown>("Account", []));
  } catch {
    user = null;
  }
  update({ user });
  if (!user) return;
  const startedWith = user.id;
  void nativeCall<unknown>("CheckAccount", []).then(
    (checked) => {
      // Only null means the session ended; an answer that is no user is
      // ignored like an error, so the window never shows nobody signed in
      // while the host still keeps the session.
      const ended = checked === null || checked === undefined;
      const next = ended ? null : asUser(checked);
      if (!ended && !next) return;
      if (state.user?.id === startedWith) update({ user: next });
    },
    () => {},
  );
}

export async function signIn(email: string, password: string): Promise<User> {
  const user = asUser(await nativeCall<unknown>("SignIn", [email, password]));
  if (!user) throw new Error("Something went wrong.");
  update({ user, dialog: "closed" });
  return user;
}

export async function startEmailCode(email: string, token: string): Promise<Challenge> {
  const challenge = await nativeCall<Challenge>("StartEmailCode", [email, token]);
  if (!challenge || typeof challenge.challengeId !== "string" || challenge.challengeId === "")
    throw new Error("Something went wrong.");
  const resendAfterS = Number.isFinite(challenge.resendAfterS) ? Math.max(0, Math.floor(challenge.resendAfterS)) : 0;
  return { challengeId: challenge.challengeId, resendAfterS };
}

export async function verifyEmailCode(challengeId: string, code: string, password: string): Promise<User> {
  const user = asUser(await nativeCall<unknown>("VerifyEmailCode", [challengeId, code, password]));
  if (!user) throw new Error("Something went wrong.");
  update({ user, dialog: "closed" });
  return user;
}

export async function signOut(): Promise<void> {
  await nativeCall<unknown>("SignOut", []);
  update({ user: null });
}

let webAppAddress: Promise<string> | null = null;

// Asked once; a failure is forgotten so that the next code view asks again.
export function webApp(): Promise<string> {
  if (!webAppAddress) {
    webAppAddress = nativeCall<string>("WebApp", []).then((base) => {
      if (typeof base !== "string" || base === "") throw new Error("Something went wrong.");
      return base.replace(/\/+$/, "");
    });
    webAppAddress.catch(() => {
      webAppAddress = null;
    });
  }
  return webAppAddress;
}

export async function openBrowserPage(flow: "sign-up" | "forgot"): Promise<void> {
  await nativeCall<unknown>(flow === "sign-up" ? "OpenSignUp" : "OpenForgotPassword", []);
}

export function errorCode(error: unknown): string {
  if (error && typeof error === "object" && typeof (error as { code?: unknown }).code === "string") {
    return (error as { code: string }).code;
  }
  return "";
}

export function errorMessage(error: unknown): string {
  if (error && typeof error === "object") {
    const message = (error as { message?: unknown }).message;
    if (typeof message === "string" && message !== "") return message;
  }
  return "Something went wrong.";
}

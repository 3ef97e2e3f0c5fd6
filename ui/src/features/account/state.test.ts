import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type * as StateModule from "./state";
import type * as NativeModule from "../../core/native";

type Pending = { method: string; resolve: (value: unknown) => void; reject: (error: unknown) => void };

// The host answers when the test says so, so the order of answers can be staged.
async function load() {
  vi.resetModules();
  const native: typeof NativeModule = await import("../../core/native");
  const pending: Pending[] = [];
  native.setTransport({
    call: (_id, method) => new Promise((resolve, reject) => pending.push({ method, resolve, reject })),
    cancel: () => {},
  });
  const state: typeof StateModule = await import("./state");
  const answer = async (method: string, outcome: { ok: unknown } | { error: unknown }) => {
    await vi.waitFor(() => expect(pending.map((p) => p.method)).toContain(method));
    const index = pending.findIndex((p) => p.method === method);
    const [call] = pending.splice(index, 1);
    if ("ok" in outcome) call!.resolve(outcome.ok);
    else call!.reject(outcome.error);
    await new Promise((r) => setTimeout(r, 0));
  };
  return { state, pending, answer };
}

const ada = { id: "u1", name: "Ada", email: "ada@example.test" };
const bob = { id: "u2", name: "Bob", email: "bob@example.test" };

beforeEach(() => localStorage.clear());
afterEach(() => vi.resetModules());

describe("the account read at start", () => {
  it.each([
    {
      name: "the service's newer user replaces the stored one",
      check: { ok: { ...ada, name: "Ada L." } },
      meanwhile: null,
      user: { ...ada, name: "Ada L." },
    },
    { name: "a session the service ended signs out", check: { ok: null }, meanwhile: null, user: null },
    { name: "an empty answer means the same", check: { ok: undefined }, meanwhile: null, user: null },
    {
      name: "an unreachable service keeps the stored user",
      check: { error: { code: "unreachable", message: "x" } },
      meanwhile: null,
      user: ada,
    },
    {
      name: "an answer without a user id keeps the stored user",
      check: { ok: { name: "Ada" } },
      meanwhile: null,
      user: ada,
    },
    {
      name: "an answer that is not a record keeps the stored user",
      check: { ok: "signed-out" },
      meanwhile: null,
      user: ada,
    },
    { name: "a sign-out meanwhile wins", check: { ok: ada }, meanwhile: "sign-out", user: null },
    { name: "another sign-in meanwhile wins", check: { ok: null }, meanwhile: "sign-in", user: bob },
  ] as const)("$name", async ({ check, meanwhile, user }) => {
    const { state, answer } = await load();
    const started = state.startAccountCheck();
    await answer("Account", { ok: ada });
    await started;
    expect(state.getAccountState().user).toEqual(ada);
    if (meanwhile === "sign-out") {
      const out = state.signOut();
      await answer("SignOut", { ok: null });
      await out;
    } else if (meanwhile === "sign-in") {
      const signIn = state.signIn("bob@example.test", "password12");
      await answer("SignIn", { ok: bob });
      await signIn;
    }
    await answer("CheckAccount", check);
    expect(state.getAccountState().user).toEqual(user);
  });

  it.each([
    { name: "a failed read counts as nobody", account: { error: { code: "keychain", message: "locked" } } },
    { name: "nobody stored", account: { ok: null } },
    { name: "a user without an id", account: { ok: { id: "", name: "", email: "" } } },
  ])("$name: no check, no user, no welcome", async ({ account }) => {
    const { state, answer, pending } = await load();
    const started = state.startAccountCheck();
    await answer("Account", account);
    await expect(started).resolves.toBeUndefined();
    expect(pending).toEqual([]);
    expect(state.getAccountState()).toMatchObject({ user: null, welcomed: false });
    expect(localStorage.getItem("pelkan-welcomed")).toBeNull();
  });

  it("a stored user sets the welcome flag", async () => {
    const { state, answer } = await load();
    const started = state.startAccountCheck();
    await answer("Account", { ok: ada });
    await started;
    expect(localStorage.getItem("pelkan-welcomed")).toBe("1");
    expect(state.getAccountState().welcomed).toBe(true);
  });
});

describe("asking for an e-mail code", () => {
  it.each([
    {
      name: "a challenge is passed on",
      answer: { challengeId: "ch-1", resendAfterS: 30 },
      result: { challengeId: "ch-1", resendAfterS: 30 },
    },
    {
      name: "a fractional countdown is cut to whole seconds",
      answer: { challengeId: "ch-1", resendAfterS: 2.7 },
      result: { challengeId: "ch-1", resendAfterS: 2 },
    },
    {
      name: "a missing countdown allows a resend at once",
      answer: { challengeId: "ch-1" },
      result: { challengeId: "ch-1", resendAfterS: 0 },
    },
    {
      name: "an empty challenge id is a failure",
      answer: { challengeId: "", resendAfterS: 30 },
      result: "Something went wrong.",
    },
    { name: "no challenge is a failure", answer: null, result: "Something went wrong." },
  ])("$name", async ({ answer: reply, result }) => {
    const { state, answer } = await load();
    const started = state.startEmailCode("ada@example.test", "token-1");
    const settled =
      typeof result === "string" ? expect(started).rejects.toThrow(result) : expect(started).resolves.toEqual(result);
    await answer("StartEmailCode", { ok: reply });
    await settled;
  });
});

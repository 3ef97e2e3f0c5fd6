import type { ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { toast } from "sonner";
import { createStore, setTransport } from "../../core";
import { StoreProvider } from "../../store-react";
import { AccountRailButton, AccountSettingsSection } from "./AccountScreens";
import { closeAccountDialog, getAccountState, signIn, signOut, type User } from "./state";

// SignOut answers with this: null for success, or an error record.
let signOutFailure: unknown = null;

async function signInAs(user: User | null) {
  setTransport({
    call: async (_id, method) => {
      if (method === "SignIn") return user;
      if (method === "SignOut") {
        if (signOutFailure) throw signOutFailure;
        return null;
      }
      return null;
    },
    cancel: () => {},
  });
  if (user) await act(() => signIn(user.email, "password-1234"));
}

function withStore(children: ReactNode) {
  return <StoreProvider store={createStore({ save: () => Promise.resolve() })}>{children}</StoreProvider>;
}

afterEach(async () => {
  signOutFailure = null;
  await act(() => signOut());
  act(() => closeAccountDialog());
  cleanup();
  setTransport(undefined);
  vi.restoreAllMocks();
});

describe("the rail's account button", () => {
  it.each([
    {
      name: "the name's first letter",
      user: { id: "u1", name: "ada lovelace", email: "ada@example.test" },
      initial: "A",
    },
    {
      name: "the e-mail's when the name is empty",
      user: { id: "u1", name: "", email: "zed@example.test" },
      initial: "Z",
    },
    {
      name: "the e-mail's when the name is blank",
      user: { id: "u1", name: "   ", email: "élan@example.test" },
      initial: "É",
    },
    {
      name: "a whole emoji, not half of it",
      user: { id: "u1", name: "😀 Sam", email: "sam@example.test" },
      initial: "😀",
    },
  ])("signed in, shows $name and opens the settings", async ({ user, initial }) => {
    await signInAs(user);
    const openSettings = vi.fn();
    render(withStore(<AccountRailButton onOpenSettings={openSettings} />));
    const button = screen.getByRole("button", { name: "Account, " + user.email });
    expect(button).toHaveTextContent(new RegExp("^" + initial + "$", "u"));
    fireEvent.click(button);
    expect(openSettings).toHaveBeenCalledTimes(1);
    expect(getAccountState().dialog).toBe("closed");
  });

  it("signed out, is a Log in button that opens the sign-in view", async () => {
    await signInAs(null);
    const openSettings = vi.fn();
    render(withStore(<AccountRailButton onOpenSettings={openSettings} />));
    fireEvent.click(screen.getByRole("button", { name: "Log in" }));
    expect(getAccountState().dialog).toBe("sign-in");
    expect(openSettings).not.toHaveBeenCalled();
  });

  it("shows its tooltip after the shell's 250 ms, not later", async () => {
    await signInAs(null);
    vi.useFakeTimers();
    try {
      render(withStore(<AccountRailButton onOpenSettings={() => {}} />));
      const button = screen.getByRole("button", { name: "Log in" });
      fireEvent.pointerMove(button, { pointerType: "mouse" });
      act(() => vi.advanceTimersByTime(249));
      expect(screen.queryByRole("tooltip")).not.toBeInTheDocument();
      act(() => vi.advanceTimersByTime(1));
      expect(screen.getByRole("tooltip")).toHaveTextContent("Log in");
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("the Account settings section", () => {
  it.each([
    { button: "Log in", view: "sign-in" },
    { button: "Create a free account", view: "sign-up" },
  ])("signed out, $button opens the $view view", async ({ button, view }) => {
    await signInAs(null);
    render(<AccountSettingsSection />);
    expect(screen.getByText("You are not signed in")).toBeInTheDocument();
    expect(screen.getByText("Optional. Your work stays on this computer either way.")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: button }));
    expect(getAccountState().dialog).toBe(view);
  });

  it.each([
    {
      name: "a coded failure shows its message",
      failure: { code: "keychain", message: "The keychain is locked." },
      notice: "The keychain is locked.",
    },
    { name: "a failure without text", failure: { code: "native" }, notice: "Something went wrong." },
  ])("Log out: $name as an error notice and keeps the user", async ({ failure, notice }) => {
    const ada = { id: "u1", name: "Ada", email: "ada@example.test" };
    await signInAs(ada);
    const error = vi.spyOn(toast, "error").mockImplementation(() => "");
    signOutFailure = failure;
    render(<AccountSettingsSection />);
    expect(screen.getByText("Ada")).toBeInTheDocument();
    expect(screen.getByText("ada@example.test")).toBeInTheDocument();
    expect(screen.getByText("Logging out keeps the work on this computer.")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Log out" }));
    await waitFor(() => expect(error).toHaveBeenCalledWith(notice));
    expect(getAccountState().user).toEqual(ada);
    await waitFor(() => expect(screen.getByRole("button", { name: "Log out" })).toBeEnabled());
  });

  it("Log out signs out and shows the signed-out row", async () => {
    await signInAs({ id: "u1", name: "Ada", email: "ada@example.test" });
    render(<AccountSettingsSection />);
    fireEvent.click(screen.getByRole("button", { name: "Log out" }));
    await screen.findByText("You are not signed in");
    expect(getAccountState().user).toBeNull();
  });
});

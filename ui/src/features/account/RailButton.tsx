// The rail's account button: stays with the shell's first frame.
import { UserRound } from "lucide-react";
import clsx from "clsx";
import { openAccountDialog, useAccount, type User } from "./state";
import { Tip, focusRing } from "../../ui";

export function initialOf(user: User): string {
  const source = user.name.trim() !== "" ? user.name.trim() : user.email.trim();
  return Array.from(source)[0]?.toUpperCase() ?? "";
}

// The bottom of the sidebar rail. Signed in, it opens Settings at the "Account"
// section through the rail's own handler (the shell keeps the section choice).
export function AccountRailButton({ onOpenSettings }: { onOpenSettings: () => void }) {
  const { user } = useAccount();
  const openSettings = onOpenSettings;
  const base = clsx(
    focusRing,
    "flex size-8 items-center justify-center rounded-md text-slate-600 hover:bg-slate-100 hover:text-slate-900 dark:text-slate-400 dark:hover:bg-slate-800 dark:hover:text-slate-100",
  );
  if (!user) {
    return (
      <Tip content="Log in" side="right">
        <button type="button" aria-label="Log in" className={base} onClick={() => openAccountDialog("sign-in")}>
          <UserRound aria-hidden="true" className="size-4" />
        </button>
      </Tip>
    );
  }
  return (
    <Tip content={user.email} side="right">
      <button type="button" aria-label={"Account, " + user.email} className={base} onClick={openSettings}>
        <span
          aria-hidden="true"
          className="flex size-6 items-center justify-center rounded-full bg-blue-600 text-xs font-semibold text-white"
        >
          {initialOf(user)}
        </span>
      </button>
    </Tip>
  );
}

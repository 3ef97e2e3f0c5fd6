// The rail's account button: stays with the shell's first frame.
import { Tooltip } from "radix-ui";
import { UserRound } from "lucide-react";
import clsx from "clsx";
import { openAccountDialog, useAccount, type User } from "./state";
import { TOOLTIP_DELAY, focusRing } from "../../ui";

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
      <Tooltip.Provider delayDuration={TOOLTIP_DELAY}>
        <Tooltip.Root>
          <Tooltip.Trigger asChild>
            <button type="button" aria-label="Log in" className={base} onClick={() => openAccountDialog("sign-in")}>
              <UserRound aria-hidden="true" className="size-4" />
            </button>
          </Tooltip.Trigger>
          <RailTooltip text="Log in" />
        </Tooltip.Root>
      </Tooltip.Provider>
    );
  }
  return (
    <Tooltip.Provider delayDuration={TOOLTIP_DELAY}>
      <Tooltip.Root>
        <Tooltip.Trigger asChild>
          <button type="button" aria-label={"Account, " + user.email} className={base} onClick={openSettings}>
            <span
              aria-hidden="true"
              className="flex size-6 items-center justify-center rounded-full bg-blue-600 text-xs font-semibold text-white"
            >
              {initialOf(user)}
            </span>
          </button>
        </Tooltip.Trigger>
        <RailTooltip text={user.email} />
      </Tooltip.Root>
    </Tooltip.Provider>
  );
}

function RailTooltip({ text }: { text: string }) {
  return (
    <Tooltip.Portal>
      <Tooltip.Content
        side="right"
        sideOffset={6}
        className="z-50 rounded-md bg-slate-900 px-2 py-1 text-xs text-white shadow dark:bg-slate-100 dark:text-slate-900"
      >
        {text}
      </Tooltip.Content>
    </Tooltip.Portal>
  );
}

import clsx from "clsx";
import { badgeColour, badgeInitials } from "./badges";

export function EnvBadge({ name, className }: { name: string; className?: string }) {
  return (
    <span
      aria-hidden="true"
      style={{ backgroundColor: badgeColour(name), color: "#ffffff" }}
      className={clsx(
        "inline-flex h-5 min-w-5 shrink-0 items-center justify-center rounded px-1 text-[10px] font-semibold",
        className,
      )}
    >
      {badgeInitials(name)}
    </span>
  );
}

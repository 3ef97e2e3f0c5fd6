import clsx from "clsx";
import { useStore } from "../../store-react";
import { ResponseSummary } from "../response";
import { EnvironmentSelector } from "./Selectors";
import { useWide } from "../../ui";

export function StatusBar() {
  const lastSave = useStore((s) => s.lastSave);
  const failed = lastSave === "error";
  const wide = useWide();
  return (
    <footer className="flex h-8 shrink-0 items-center gap-3 border-t border-slate-200 bg-slate-50 px-2 text-xs text-slate-600 dark:border-slate-800 dark:bg-[#0e131c] dark:text-slate-400">
      {wide && <EnvironmentSelector label="Switch environment" side="top" compact />}
      <span className="flex min-w-0 items-center gap-1.5 truncate whitespace-nowrap" role="status">
        <span className={clsx("h-2 w-2 rounded-full", failed ? "bg-red-500" : "bg-emerald-500")} aria-hidden="true" />
        {failed ? "Not saved" : "Saved on this computer"}
      </span>
      <span className="ml-auto shrink-0 whitespace-nowrap">
        <ResponseSummary />
      </span>
    </footer>
  );
}

// The response summary in the status bar, with the timing panel.
import { Popover } from "radix-ui";
import { shallowEqual, useStore } from "../../store-react";
import { focusRing } from "../../ui";
import { formatSize, formatTime, statusClass, statusText } from "./body";
import { responseView } from "./view";
import clsx from "clsx";

const textColours = {
  success: "text-emerald-700 dark:text-emerald-400",
  info: "text-sky-700 dark:text-sky-400",
  warning: "text-amber-700 dark:text-amber-400",
  danger: "text-red-700 dark:text-red-400",
};

export function ResponseSummary() {
  const tab = useStore(responseView, shallowEqual);
  if (!tab) return <span>No response yet</span>;
  if (tab.sending) return <span>Sending…</span>;
  if (tab.error) return <span className="text-red-700 dark:text-red-400">Request failed</span>;
  if (tab.cancelled) return <span>Request cancelled</span>;
  const figures = tab.response ?? tab.historyMeta;
  if (!figures) return <span>No response yet</span>;
  const phases = tab.response?.phases ?? [];
  const time = formatTime(figures.timeMs);
  return (
    <span className="flex items-center gap-1.5 tabular-nums">
      <span className={clsx("font-semibold", textColours[statusClass(figures.status)])}>
        {statusText(figures.status)}
      </span>
      {figures.status !== 0 && (
        <>
          <span aria-hidden="true">·</span>
          <Popover.Root>
            <Popover.Trigger asChild>
              <button
                type="button"
                aria-label={`Timing details, ${time}`}
                className={clsx("rounded px-1 hover:bg-slate-200 dark:hover:bg-slate-800", focusRing)}
              >
                {time}
              </button>
            </Popover.Trigger>
            <Popover.Portal>
              <Popover.Content
                side="top"
                align="end"
                sideOffset={6}
                aria-label="Timing"
                className="z-50 w-60 rounded-lg border border-slate-200 bg-white p-3 text-sm shadow-xl dark:border-slate-700 dark:bg-slate-900"
              >
                <h2 className="mb-2 text-xs font-semibold text-slate-500 dark:text-slate-400">Timing</h2>
                <dl className="grid grid-cols-[1fr_auto] gap-x-4 gap-y-1 tabular-nums">
                  <dt className="font-medium">Total</dt>
                  <dd className="text-right font-medium">{time}</dd>
                  {phases.map((p, i) => (
                    <div key={i} className="contents">
                      <dt className="text-slate-600 dark:text-slate-400">{p.name}</dt>
                      <dd className="text-right">{formatTime(p.ms)}</dd>
                    </div>
                  ))}
                </dl>
              </Popover.Content>
            </Popover.Portal>
          </Popover.Root>
          <span aria-hidden="true">·</span>
          <span>{formatSize(figures.sizeBytes)}</span>
        </>
      )}
    </span>
  );
}

import { useMemo, useState } from "react";
import { X } from "lucide-react";
import clsx from "clsx";
import {
  NO_HISTORY,
  NOTHING_MATCHES,
  formatTime,
  groupByDay,
  historyFigures,
  searchHistory,
  splitDisplayUrl,
  statusClass,
  visibleHistory,
} from "../../core";
import { useStore, shallowEqual } from "../../store-react";
import { MethodBadge, Tip, TextInput, Button, focusRing, useWide } from "../../ui";

const page = 100;
const statusColours = {
  success: "text-emerald-700 dark:text-emerald-400",
  muted: "text-slate-500 dark:text-slate-400",
  warning: "text-amber-700 dark:text-amber-400",
  danger: "text-red-700 dark:text-red-400",
};
const dateTime = new Intl.DateTimeFormat(undefined, { dateStyle: "medium", timeStyle: "medium" });

export function HistoryList() {
  const store = useStore();
  const entries = useStore(visibleHistory, shallowEqual);
  const [query, setQuery] = useState("");
  const [limit, setLimit] = useState(page);
  const wide = useWide();
  const matching = useMemo(() => searchHistory(entries, query), [entries, query]);
  const items = useMemo(() => groupByDay(matching.slice(0, limit)), [matching, limit]);
  const rowHeight = wide ? 26 : 36;
  return (
    <div className="flex h-full min-h-0 flex-col">
      <div className="px-2 pb-2">
        <TextInput
          aria-label="Search history"
          placeholder="Search history"
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={(e) => e.key === "Escape" && setQuery("")}
        />
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto px-1.5 pb-2">
        {entries.length === 0 ? (
          <p className="px-2 py-6 text-center text-sm text-slate-500 dark:text-slate-400">{NO_HISTORY}</p>
        ) : matching.length === 0 ? (
          <p className="px-2 py-6 text-center text-sm text-slate-500 dark:text-slate-400">{NOTHING_MATCHES}</p>
        ) : (
          <ul aria-label="History">
            {items.map((item, i) =>
              item.kind === "heading" ? (
                <li key={`h${i}`} className="px-2 pt-3 pb-1 text-xs font-semibold text-slate-500 dark:text-slate-400">
                  {item.label}
                </li>
              ) : (
                <HistoryRow
                  key={item.entry.id}
                  height={rowHeight}
                  onOpen={() => store.openHistory(item.entry.id)}
                  onRemove={() => store.removeHistory([item.entry.id])}
                  entry={item.entry}
                />
              ),
            )}
          </ul>
        )}
        {matching.length > limit && (
          <div className="flex justify-center py-2">
            <Button size="sm" variant="ghost" onClick={() => setLimit((l) => l + page)}>
              Show older
            </Button>
          </div>
        )}
      </div>
    </div>
  );
}

function HistoryRow({
  entry,
  height,
  onOpen,
  onRemove,
}: {
  entry: import("../../core").HistoryEntry;
  height: number;
  onOpen: () => void;
  onRemove: () => void;
}) {
  const { host, path } = splitDisplayUrl(entry.snapshot.url);
  const at = entry.at ? new Date(entry.at) : null;
  const tip = [
    `${entry.snapshot.method} ${entry.snapshot.url}`,
    historyFigures(entry),
    at && !Number.isNaN(at.getTime()) ? dateTime.format(at) : "",
  ]
    .filter(Boolean)
    .join("\n");
  return (
    <li
      className="group relative flex items-center rounded-md hover:bg-slate-100 dark:hover:bg-slate-800/70"
      style={{ height }}
    >
      <Tip content={tip} side="right">
        <button
          type="button"
          onClick={onOpen}
          className={clsx(
            "@container flex h-full min-w-0 flex-1 items-center gap-2 rounded-md pr-7 pl-2 text-left text-sm",
            focusRing,
          )}
        >
          <MethodBadge method={entry.snapshot.method} className="w-9 text-right" />
          <span className="min-w-0 flex-1 truncate">
            {path ? (
              <>
                <span className="text-slate-800 dark:text-slate-200">{path}</span>{" "}
                <span className="text-slate-500 dark:text-slate-400">{host}</span>
              </>
            ) : (
              <span className="text-slate-800 dark:text-slate-200">{host}</span>
            )}
          </span>
          {/* The time only where the row leaves the path room to show. */}
          {entry.status !== 0 && (
            <span className="hidden shrink-0 text-xs text-slate-500 tabular-nums dark:text-slate-400 @[20rem]:inline @[20rem]:group-hover:hidden">
              {formatTime(entry.timeMs)}
            </span>
          )}
          <span
            className={clsx("shrink-0 text-xs font-semibold tabular-nums", statusColours[statusClass(entry.status)])}
          >
            {entry.status === 0 ? "Blocked" : entry.status}
          </span>
        </button>
      </Tip>
      <button
        type="button"
        title="Remove from history"
        aria-label={`Remove ${entry.snapshot.method} ${path || host} from history`}
        onClick={onRemove}
        className={clsx(
          "absolute right-1 hidden h-6 w-6 items-center justify-center rounded text-slate-500 group-hover:flex dark:text-slate-400 hover:bg-slate-200 focus-visible:flex dark:hover:bg-slate-700",
          focusRing,
        )}
      >
        <X size={13} />
      </button>
    </li>
  );
}

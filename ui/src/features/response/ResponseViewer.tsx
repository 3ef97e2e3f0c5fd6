// The response pane: what the active tab's last send left, checked in a fixed order.
import { useEffect, useMemo, useRef, useState } from "react";
import { Tabs } from "radix-ui";
import {
  AlertTriangle,
  ChevronDown,
  ChevronUp,
  Copy,
  Download,
  Loader2,
  Search,
  Wand2,
  WrapText,
  X,
} from "lucide-react";
import clsx from "clsx";
import type { ResponseRecord } from "../../core";
import { shallowEqual, useStore } from "../../store-react";
import { BodyLines, type BodyLinesHandle } from "./BodyLines";
import {
  contentType,
  findMatches,
  formatSize,
  formatTime,
  headerValue,
  htmlPreviewDocument,
  imageSource,
  isTextual,
  previewText,
  statusClass,
  statusLine,
  statusText,
  type FormattedBody,
  type StatusClass,
} from "./body";
import { downloadResponse } from "./download";
import { usePreparedBody, type BodyView } from "./usePreparedBody";
import { responseView } from "./view";
import { Button, IconButton, focusRing, readPref, useWide, writePref, toast } from "../../ui";

export const WRAP_KEY = "pelkan-wrap";

const badgeColours: Record<StatusClass, string> = {
  success: "bg-emerald-100 text-emerald-800 dark:bg-emerald-500/15 dark:text-emerald-300",
  info: "bg-sky-100 text-sky-800 dark:bg-sky-500/15 dark:text-sky-300",
  warning: "bg-amber-100 text-amber-800 dark:bg-amber-500/15 dark:text-amber-300",
  danger: "bg-red-100 text-red-800 dark:bg-red-500/15 dark:text-red-300",
};

export function StatusBadge({ status, reason = false }: { status: number; reason?: boolean }) {
  return (
    <span
      className={clsx(
        "rounded px-1.5 py-0.5 font-mono text-xs font-semibold tabular-nums",
        badgeColours[statusClass(status)],
      )}
    >
      {reason ? statusLine(status) : statusText(status)}
    </span>
  );
}

function StatusStrip({ status, timeMs, sizeBytes }: { status: number; timeMs: number; sizeBytes: number }) {
  const wide = useWide();
  return (
    <div
      className="flex shrink-0 items-center gap-3 text-xs whitespace-nowrap text-slate-600 tabular-nums dark:text-slate-400"
      aria-label="Response status"
    >
      <StatusBadge status={status} reason />
      {wide && status !== 0 && <span>{formatTime(timeMs)}</span>}
      {wide && <span>{formatSize(sizeBytes)}</span>}
    </div>
  );
}

function Centred({ children }: { children: React.ReactNode }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 p-6 text-center text-sm text-slate-500 dark:text-slate-400">
      {children}
    </div>
  );
}

function Preview({ response }: { response: ResponseRecord }) {
  const type = contentType(response.headers);
  if (type.startsWith("image/")) {
    return (
      <div className="flex h-full items-center justify-center overflow-auto p-4">
        <img
          src={imageSource(type, response.body, response.encoding)}
          alt="Response preview"
          className="max-h-full max-w-full object-contain"
        />
      </div>
    );
  }
  if (response.encoding === "base64" && !isTextual(type)) {
    return <Centred>This response is binary, so there is nothing to preview. Use Download to save it.</Centred>;
  }
  const text = previewText(response.body, response.encoding);
  if (type === "text/html" || type === "application/xhtml+xml") {
    return (
      <iframe
        title="Response preview"
        sandbox=""
        referrerPolicy="no-referrer"
        srcDoc={htmlPreviewDocument(text)}
        className="h-full w-full border-0 bg-white"
      />
    );
  }
  return <pre className="h-full overflow-auto p-3 font-mono text-[13px] break-words whitespace-pre-wrap">{text}</pre>;
}

function HeadersView({ response }: { response: ResponseRecord }) {
  return (
    <div role="table" aria-label="Response headers" className="h-full overflow-auto p-2 font-mono text-[13px]">
      {response.headers.map((h, i) => (
        <div
          role="row"
          key={i}
          className="flex h-7 items-center gap-3 border-b border-slate-100 px-1 dark:border-slate-800/70"
        >
          <span
            role="cell"
            className="w-[160px] shrink-0 truncate font-medium text-slate-700 dark:text-slate-300"
            title={h.key}
          >
            {h.key}
          </span>
          <span role="cell" className="min-w-0 flex-1 truncate text-slate-600 dark:text-slate-400" title={h.value}>
            {h.value}
          </span>
        </div>
      ))}
    </div>
  );
}

function SearchBar({
  query,
  setQuery,
  count,
  current,
  move,
  close,
}: {
  query: string;
  setQuery: (q: string) => void;
  count: number;
  current: number;
  move: (d: 1 | -1) => void;
  close: () => void;
}) {
  return (
    <div className="flex items-center gap-1 border-b border-slate-200 px-2 py-1.5 dark:border-slate-800">
      <input
        autoFocus
        // The query kept from the last opening is selected, so typing replaces it.
        onFocus={(e) => e.currentTarget.select()}
        aria-label="Search"
        placeholder="Search"
        value={query}
        spellCheck={false}
        onChange={(e) => setQuery(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" && !e.nativeEvent.isComposing) {
            e.preventDefault();
            move(e.shiftKey ? -1 : 1);
          } else if (e.key === "Escape") {
            e.preventDefault();
            close();
          }
        }}
        className="h-7 min-w-0 flex-1 rounded-md border border-slate-300 bg-white px-2 text-sm focus:border-indigo-500 focus:ring-2 focus:ring-indigo-500/30 focus:outline-none dark:border-slate-700 dark:bg-slate-950"
      />
      <span
        aria-live="polite"
        data-match-count=""
        className="min-w-20 px-1 text-right text-xs text-slate-500 tabular-nums dark:text-slate-400"
      >
        {query === "" ? "" : count === 0 ? "No matches" : `${current + 1} of ${count}`}
      </span>
      <IconButton size="sm" label="Previous match" disabled={count === 0} onClick={() => move(-1)}>
        <ChevronUp size={15} />
      </IconButton>
      <IconButton size="sm" label="Next match" disabled={count === 0} onClick={() => move(1)}>
        <ChevronDown size={15} />
      </IconButton>
      <IconButton size="sm" label="Close search" onClick={close}>
        <X size={15} />
      </IconButton>
    </div>
  );
}

const viewTrigger = clsx(
  "h-7 rounded-md px-2 text-xs font-medium text-slate-600 hover:bg-slate-100 data-[state=active]:bg-slate-200/70 data-[state=active]:text-slate-900 dark:text-slate-400 dark:hover:bg-slate-800 dark:data-[state=active]:bg-slate-700/70 dark:data-[state=active]:text-white",
  focusRing,
);

function ResponseBody({ response }: { response: ResponseRecord }) {
  const { pretty, raw, view, setView, large, format } = usePreparedBody(response);
  const [searchOpen, setSearchOpen] = useState(false);
  const [wrap, setWrap] = useState(() => readPref(WRAP_KEY) === "1");
  const json = /json/i.test(headerValue(response.headers, "content-type") ?? "");
  const [query, setQuery] = useState("");
  const [current, setCurrent] = useState(0);
  const lines = useRef<BodyLinesHandle>(null);
  const shown: FormattedBody | null = view === "pretty" ? pretty : view === "raw" ? raw : null;
  const searching = searchOpen && (view === "pretty" || view === "raw");
  const matches = useMemo(() => (searching && shown ? findMatches(shown, query) : []), [searching, shown, query]);

  useEffect(() => {
    setCurrent(0);
    lines.current?.scrollToTop();
  }, [query]);
  // Another view or a new body has other matches: start again from the first.
  useEffect(() => setCurrent(0), [shown]);

  const at = Math.min(current, Math.max(0, matches.length - 1));
  const move = (d: 1 | -1) => {
    if (matches.length === 0) return;
    const next = (at + d + matches.length) % matches.length;
    setCurrent(next);
    lines.current?.scrollToLine(matches[next]!.line, matches[next]!.column);
  };

  const blocked = response.redirectBlocked === "cross-origin-with-secrets";
  const location = response.location || headerValue(response.headers, "location") || "";

  return (
    <div className="flex h-full min-h-0 flex-col">
      {blocked && (
        <div
          role="alert"
          className="mx-3 mt-3 rounded-md border border-amber-300 bg-amber-50 p-3 text-sm text-amber-900 dark:border-amber-500/40 dark:bg-amber-500/10 dark:text-amber-200"
        >
          <p className="flex items-center gap-2 font-semibold">
            <AlertTriangle size={15} /> Redirect not followed
          </p>
          <p className="mt-1">The redirect wasn't followed because it would send secrets to another host.</p>
          {location && <p className="mt-1 font-mono text-xs break-all">Location: {location}</p>}
        </div>
      )}
      <Tabs.Root value={view} onValueChange={(v) => setView(v as BodyView)} className="flex min-h-0 flex-1 flex-col">
        {/* Wraps rather than squeezing the figures when the pane is narrow. */}
        <div className="flex flex-wrap items-center gap-x-2 gap-y-1 px-3 py-2">
          <StatusStrip status={response.status} timeMs={response.timeMs} sizeBytes={response.sizeBytes} />
          <Tabs.List aria-label="Response views" className="ml-auto flex shrink-0 items-center gap-0.5">
            <Tabs.Trigger value="pretty" className={viewTrigger}>
              Pretty
            </Tabs.Trigger>
            <Tabs.Trigger value="raw" className={viewTrigger}>
              Raw
            </Tabs.Trigger>
            <Tabs.Trigger value="preview" className={viewTrigger}>
              Preview
            </Tabs.Trigger>
            <Tabs.Trigger value="headers" className={viewTrigger}>
              Headers
            </Tabs.Trigger>
          </Tabs.List>
          <div className="flex shrink-0 items-center">
            {large && view === "raw" && (
              <Button size="sm" variant="ghost" onClick={format}>
                <Wand2 size={13} /> Format
              </Button>
            )}
            <IconButton
              size="sm"
              label="Wrap lines"
              aria-pressed={wrap}
              disabled={view === "preview" || view === "headers"}
              onClick={() => {
                writePref(WRAP_KEY, wrap ? "0" : "1");
                setWrap(!wrap);
              }}
            >
              <WrapText size={15} />
            </IconButton>
            <IconButton
              size="sm"
              label="Search the body"
              aria-pressed={searchOpen}
              disabled={view === "preview" || view === "headers"}
              onClick={() => setSearchOpen((o) => !o)}
            >
              <Search size={15} />
            </IconButton>
            <IconButton
              size="sm"
              label="Copy the body"
              onClick={() =>
                void navigator.clipboard.writeText(response.body).then(
                  () => toast.success("Copied"),
                  () => toast.error("The body could not be copied."),
                )
              }
            >
              <Copy size={15} />
            </IconButton>
            <IconButton size="sm" label="Download the body" onClick={() => void downloadResponse(response)}>
              <Download size={15} />
            </IconButton>
          </div>
        </div>
        {searching && (
          <SearchBar
            query={query}
            setQuery={setQuery}
            count={matches.length}
            current={at}
            move={move}
            close={() => setSearchOpen(false)}
          />
        )}
        {/* One panel, labelled by the chosen view's tab, so that tab's
            aria-controls names something that exists. */}
        <Tabs.Content
          value={view}
          tabIndex={-1}
          className="min-h-0 flex-1 border-t border-slate-200 outline-none dark:border-slate-800"
        >
          {(view === "pretty" || view === "raw") &&
            (shown ? (
              <BodyLines
                ref={lines}
                key={view}
                label={view === "pretty" ? "Pretty body" : "Raw body"}
                body={shown}
                wrap={wrap}
                json={view === "pretty" && json}
                query={searching ? query : ""}
                current={searching ? (matches[at] ?? null) : null}
              />
            ) : (
              <Centred>
                <Loader2 size={18} className="animate-spin" />
                <span>Formatting</span>
              </Centred>
            ))}
          {view === "preview" && <Preview response={response} />}
          {view === "headers" && <HeadersView response={response} />}
        </Tabs.Content>
      </Tabs.Root>
    </div>
  );
}

/** The time a running send has taken so far, in tenths of a second. */
function Elapsed({ since }: { since: number | undefined }) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 100);
    return () => clearInterval(timer);
  }, []);
  if (since === undefined) return null;
  return (
    <span data-elapsed="" className="font-mono text-xs text-slate-600 tabular-nums dark:text-slate-400">
      {(Math.max(0, now - since) / 1000).toFixed(1)} s
    </span>
  );
}

export function ResponseViewer() {
  const tab = useStore(responseView, shallowEqual);
  const store = useStore();
  let content;
  if (!tab) content = <Centred>Response</Centred>;
  else if (tab.error) {
    content = (
      <Centred>
        <p role="alert" className="max-w-md text-slate-700 dark:text-slate-200">
          {tab.error.message || "Something went wrong."}
        </p>
        <Button onClick={() => !tab.sending && store.send()}>Retry</Button>
      </Centred>
    );
  } else if (tab.sending) {
    // An older response stays in the tab but is not shown as if it were this send's.
    content = (
      <Centred>
        <Loader2 size={20} className="animate-spin" />
        <span>Sending</span>
        <Elapsed since={tab.sentAt} />
      </Centred>
    );
  } else if (tab.cancelled) {
    content = (
      <Centred>
        <p role="status" className="text-slate-700 dark:text-slate-200">
          The request was cancelled.
        </p>
        <Button onClick={() => store.send()}>Send again</Button>
      </Centred>
    );
  } else if (!tab.response && tab.historyMeta) {
    content = (
      <div className="p-3">
        <StatusStrip {...tab.historyMeta} />
        <p className="mt-4 text-sm text-slate-500 dark:text-slate-400">
          History keeps the status, time and size. The body is not stored.
        </p>
      </div>
    );
  } else if (!tab.response) content = <Centred>Send a request to see the response.</Centred>;
  else content = <ResponseBody response={tab.response} />;
  return (
    <section aria-label="Response" className="h-full min-h-0">
      {content}
    </section>
  );
}

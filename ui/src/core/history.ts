// The history list: which entries show, search, day groups and figures.
import type { HistoryEntry } from "./documents";
import type { State } from "./state";

export const NO_HISTORY = "No history yet. Requests you send show up here.";
export const NOTHING_MATCHES = "Nothing matches.";

export function visibleHistory(s: Pick<State, "history" | "workspaceId" | "userId">): HistoryEntry[] {
  return s.history.filter((h) => h.workspaceId === s.workspaceId && h.userId === s.userId);
}

export function searchHistory(entries: readonly HistoryEntry[], query: string): HistoryEntry[] {
  const words = query
    .toLowerCase()
    .split(/\s+/)
    .filter((w) => w !== "");
  if (words.length === 0) return [...entries];
  return entries.filter((e) => {
    const text = `${e.snapshot.method} ${e.snapshot.url} ${e.status}`.toLowerCase();
    return words.every((w) => text.includes(w));
  });
}

const DAY_MS = 86_400_000;
// Made on first use: the first Intl object loads the locale data, which
// the first screen does not need.
let dates: { short: Intl.DateTimeFormat; long: Intl.DateTimeFormat } | undefined;
function dateFormats() {
  return (dates ??= {
    short: new Intl.DateTimeFormat("en-GB", { day: "numeric", month: "short" }),
    long: new Intl.DateTimeFormat("en-GB", { day: "numeric", month: "short", year: "numeric" }),
  });
}

function startOfDay(d: Date): number {
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
}

/** "Today", "Yesterday", "3 Mar", "3 Mar 2024", or "Earlier" when `at` is unreadable. */
export function dayLabel(at: string | undefined, now: Date = new Date()): string {
  if (at === undefined) return "Earlier";
  const when = new Date(at);
  if (Number.isNaN(when.getTime())) return "Earlier";
  // Rounded: a day with a daylight-saving change is not 24 hours long.
  const days = Math.round((startOfDay(now) - startOfDay(when)) / DAY_MS);
  if (days <= 0) return "Today";
  if (days === 1) return "Yesterday";
  return (when.getFullYear() === now.getFullYear() ? dateFormats().short : dateFormats().long).format(when);
}

export type HistoryItem = { kind: "heading"; label: string } | { kind: "entry"; entry: HistoryEntry };

export function groupByDay(entries: readonly HistoryEntry[], now: Date = new Date()): HistoryItem[] {
  const out: HistoryItem[] = [];
  let previous: string | undefined;
  for (const entry of entries) {
    const label = dayLabel(entry.at, now);
    if (label !== previous) out.push({ kind: "heading", label });
    previous = label;
    out.push({ kind: "entry", entry });
  }
  return out;
}

export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1048576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1048576).toFixed(1)} MB`;
}

export function formatTime(ms: number): string {
  return `${Math.max(0, Math.round(ms))} ms`;
}

/** "200 · 12 ms · 1.2 KB", or "Blocked" for status 0. */
export function historyFigures(e: Pick<HistoryEntry, "status" | "timeMs" | "sizeBytes">): string {
  if (e.status <= 0) return "Blocked";
  return [String(e.status), formatTime(e.timeMs), formatSize(e.sizeBytes)].join(" · ");
}

export type StatusClass = "success" | "muted" | "warning" | "danger";

export function statusClass(status: number): StatusClass {
  if (status >= 200 && status < 300) return "success";
  if (status >= 300 && status < 400) return "muted";
  if (status >= 400 && status < 500) return "warning";
  return "danger";
}

/** The URL for a row: host part and path part (empty when the path is "" or "/"). */
export function splitDisplayUrl(url: string): { host: string; path: string } {
  const rest = url.replace(/^[a-z][a-z0-9+.-]*:\/\//i, "");
  const cut = rest.search(/[/?]/);
  const host = cut < 0 ? rest : rest.slice(0, cut);
  const path = cut < 0 ? "" : rest.slice(cut);
  return { host, path: path === "/" ? "" : path };
}

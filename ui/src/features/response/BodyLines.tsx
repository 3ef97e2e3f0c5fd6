// A virtualised list of body lines: only the visible lines, 6 above and 12 below, are built.
import { forwardRef, useImperativeHandle, useLayoutEffect, useMemo, useRef, useState } from "react";
import clsx from "clsx";
import { cutText } from "../../core";
import {
  centredScroll,
  defaultViewport,
  lineHeight,
  lineText,
  visibleRange,
  type FormattedBody,
  type Match,
} from "./body";
import { jsonTokens, lineLengths, wrapRows, rowOf } from "./lines";

// A line longer than any pane can show is cut; building a 50 MiB text node would stall the page.
const shownChars = 4000;
// Browsers cap an element's height (about 2^25 px); longer bodies scroll on a scaled track.
const maxTrack = 15_000_000;

export interface BodyLinesHandle {
  scrollToLine(line: number): void;
  scrollToTop(): void;
}

function Highlighted({ text, query, strong }: { text: string; query: string; strong: number | null }) {
  if (query === "") return <>{text}</>;
  const hay = text.toLowerCase();
  const needle = query.toLowerCase();
  const parts = [];
  let last = 0;
  for (let p = hay.indexOf(needle); p !== -1; p = hay.indexOf(needle, p + Math.max(1, needle.length))) {
    if (p > last) parts.push(text.slice(last, p));
    parts.push(
      <mark
        key={p}
        data-current={p === strong ? "" : undefined}
        className={clsx(
          "rounded-[2px] text-inherit",
          p === strong ? "bg-amber-400 dark:bg-amber-500/80" : "bg-amber-200/70 dark:bg-amber-400/30",
        )}
      >
        {text.slice(p, p + needle.length)}
      </mark>,
    );
    last = p + needle.length;
  }
  if (last < text.length) parts.push(text.slice(last));
  return <>{parts}</>;
}

/** A line's JSON tokens in their colours, for the part from..to of it; only lines on screen come here. */
function Coloured({ line, from, to }: { line: string; from: number; to: number }) {
  const parts = [];
  let last = from;
  for (const t of jsonTokens(line)) {
    const start = Math.max(t.start, from);
    const end = Math.min(t.end, to);
    if (end <= start) continue;
    if (start > last) parts.push(line.slice(last, start));
    parts.push(
      <span key={start} className={`json-${t.kind}`}>
        {line.slice(start, end)}
      </span>,
    );
    last = end;
  }
  if (last < to) parts.push(line.slice(last, to));
  return <>{parts}</>;
}

export interface BodyLinesProps {
  body: FormattedBody;
  query: string;
  current: Match | null;
  label: string;
  /** long lines wrap at the pane's edge instead of scrolling sideways */
  wrap?: boolean;
  /** colour JSON keys, strings, numbers, booleans and null */
  json?: boolean;
}

export const BodyLines = forwardRef<BodyLinesHandle, BodyLinesProps>(function BodyLines(
  { body, query, current, label, wrap = false, json = false },
  ref,
) {
  const scroller = useRef<HTMLDivElement>(null);
  const probe = useRef<HTMLSpanElement>(null);
  const [top, setTop] = useState(0);
  const [viewport, setViewport] = useState(defaultViewport);
  const [width, setWidth] = useState(0);
  const [charWidth, setCharWidth] = useState(8);
  const lines = body.offsets.length;
  const lengths = useMemo(() => lineLengths(body, shownChars), [body]);
  const gutterChars = String(lines).length + 1;
  // The characters a wrapped row holds: what is left of the pane after the line numbers.
  const columns = Math.max(8, Math.floor((width - 4 - 12 - gutterChars * charWidth) / charWidth));
  const rows = useMemo(() => (wrap ? wrapRows(lengths.each, columns) : null), [wrap, lengths, columns]);
  const count = rows ? rows[lines]! : lines;
  const scale = Math.max(1, (count * lineHeight) / maxTrack);
  const track = (count * lineHeight) / scale;
  // On a scaled track the end of the scroll range still reaches the last line.
  const toVirtual = (t: number) =>
    scale === 1 ? t : (t / Math.max(1, track - viewport)) * (count * lineHeight - viewport);
  const fromVirtual = (v: number) =>
    scale === 1 ? v : (v / (count * lineHeight - viewport)) * Math.max(1, track - viewport);
  const virtualTop = toVirtual(top);

  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const measure = () => {
      setViewport(el.clientHeight || defaultViewport);
      setWidth(el.clientWidth);
      const w = probe.current?.getBoundingClientRect().width ?? 0;
      if (w > 0) setCharWidth(w / 10);
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  useImperativeHandle(ref, () => ({
    scrollToLine(line) {
      const el = scroller.current;
      if (el) el.scrollTop = fromVirtual(centredScroll(rows ? rows[line]! : line, el.clientHeight || viewport));
    },
    scrollToTop() {
      if (scroller.current) scroller.current.scrollTop = 0;
    },
  }));

  const [first, end] = visibleRange(count, virtualTop, viewport);
  const gutter = `${gutterChars}ch`;
  const built = [];
  for (let r = first; r < end; r++) {
    const k = rows ? rowOf(rows, r) : r;
    const piece = rows ? r - rows[k]! : 0;
    const whole = cutText(lineText(body, k), shownChars);
    const text = rows ? whole.slice(piece * columns, (piece + 1) * columns) : whole;
    const strong = current && current.line === k && piece === 0 ? current.column : null;
    built.push(
      <div
        key={r}
        className="absolute right-0 left-0 flex h-5 items-center"
        style={{ top: top + (r * lineHeight - virtualTop) }}
      >
        <span
          className="shrink-0 pr-3 text-right text-slate-500 select-none dark:text-slate-400"
          style={{ width: gutter }}
        >
          {piece === 0 ? k + 1 : ""}
        </span>
        <span className="min-w-0 whitespace-pre" data-line={k}>
          {json && query === "" ? (
            <Coloured
              line={whole}
              from={rows ? piece * columns : 0}
              to={rows ? Math.min(whole.length, (piece + 1) * columns) : whole.length}
            />
          ) : (
            <Highlighted text={text} query={query} strong={strong} />
          )}
        </span>
      </div>,
    );
  }
  return (
    <div
      ref={scroller}
      role="region"
      aria-label={label}
      tabIndex={0}
      onScroll={(e) => setTop(e.currentTarget.scrollTop)}
      data-wrap={wrap ? "" : undefined}
      className={clsx(
        "h-full min-h-0 overflow-y-auto pl-1 font-mono text-[13px] leading-5 outline-none",
        wrap ? "overflow-x-hidden" : "overflow-x-auto",
      )}
    >
      <span ref={probe} aria-hidden="true" className="invisible absolute whitespace-pre">
        0000000000
      </span>
      {/* Without wrap the track is as wide as the longest line, so the pane scrolls sideways. */}
      <div
        className="relative"
        style={{ height: track, minWidth: wrap ? undefined : `calc(${gutterChars + lengths.longest}ch + 1rem)` }}
      >
        {built}
      </div>
    </div>
  );
});

// A virtualised list of body lines: only the visible lines, 6 above and 12 below, are built.
import { forwardRef, memo, useImperativeHandle, useLayoutEffect, useMemo, useRef, useState } from "react";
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
import {
  jsonTokens,
  lineLengths,
  lineMatches,
  mayJoin,
  rowOf,
  rowStarts,
  segments,
  wrapRows,
  type JsonToken,
  type Segment,
} from "./lines";

// A line longer than any pane can show is cut; building a 50 MiB text node would stall the page.
const shownChars = 4000;
// Browsers cap an element's height (about 2^25 px); longer bodies scroll on a scaled track.
const maxTrack = 15_000_000;

export interface BodyLinesHandle {
  /** centres the line, or with wrap the row of it that holds `column` */
  scrollToLine(line: number, column?: number): void;
  scrollToTop(): void;
}

/** A line from..to: its JSON colours, and each match marked around the colours it covers. */
const Row = memo(function Row({ line, from, to, tokens, matches, length, strong }: RowProps) {
  const runs = segments(from, to, tokens, matches, length);
  if (runs.length === 1 && runs[0]!.kind === null && runs[0]!.match === null) return <>{line.slice(from, to)}</>;
  const run = (s: Segment) =>
    s.kind === null ? (
      line.slice(s.start, s.end)
    ) : (
      <span key={s.start} className={`json-${s.kind}`}>
        {line.slice(s.start, s.end)}
      </span>
    );
  const parts = [];
  for (let i = 0; i < runs.length;) {
    const first = runs[i]!;
    if (first.match === null) {
      parts.push(run(first));
      i++;
      continue;
    }
    const inner = [];
    for (; i < runs.length && runs[i]!.match === first.match; i++) inner.push(run(runs[i]!));
    const isCurrent = first.match === strong;
    parts.push(
      <mark
        key={`m${first.start}`}
        data-current={isCurrent ? "" : undefined}
        className={isCurrent ? "match-current" : "match"}
      >
        {inner}
      </mark>,
    );
  }
  return <>{parts}</>;
});

interface RowProps {
  line: string;
  from: number;
  to: number;
  tokens: readonly JsonToken[];
  matches: readonly number[];
  length: number;
  strong: number | null;
}

/** What every row of one line needs; the rows of a wrapped line share it. */
interface LineParts {
  text: string;
  starts: number[];
  tokens: readonly JsonToken[];
  matches: readonly number[];
}

const noTokens: readonly JsonToken[] = [];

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
  // Only text with characters beyond U+02FF can hold pairs and marks that a row edge must not split.
  const joins = useMemo(() => wrap && mayJoin(body.text), [wrap, body]);
  const rows = useMemo(() => {
    if (!wrap) return null;
    const rowCount = (k: number) => rowStarts(cutText(lineText(body, k), shownChars), columns).length;
    return wrapRows(lengths.each, columns, joins ? rowCount : undefined);
  }, [wrap, joins, body, lengths, columns]);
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
    scrollToLine(line, column = 0) {
      const el = scroller.current;
      if (!el) return;
      let row = line;
      if (rows) {
        const starts = rowStarts(cutText(lineText(body, line), shownChars), columns);
        let piece = 0;
        while (piece + 1 < starts.length && starts[piece + 1]! <= column) piece++;
        row = rows[line]! + piece;
      }
      el.scrollTop = fromVirtual(centredScroll(row, el.clientHeight || viewport));
    },
    scrollToTop() {
      if (scroller.current) scroller.current.scrollTop = 0;
    },
  }));

  // A new body, query, colouring or row width makes other parts.
  const known = useMemo(() => new Map<number, LineParts>(), [body, query, json, rows, columns]);
  const [first, end] = visibleRange(count, virtualTop, viewport);
  const gutter = `${gutterChars}ch`;
  const built = [];
  const length = query.length;
  // Lines still on screen after a scroll keep their parts, so their rows are not built again.
  if (known.size > 4 * (end - first) + 64) known.clear();
  for (let r = first; r < end; r++) {
    const k = rows ? rowOf(rows, r) : r;
    const piece = rows ? r - rows[k]! : 0;
    let parts = known.get(k);
    if (!parts) {
      const text = cutText(lineText(body, k), shownChars);
      parts = {
        text,
        starts: rows ? rowStarts(text, columns) : [0],
        tokens: json ? jsonTokens(text) : noTokens,
        matches: lineMatches(text, query),
      };
      known.set(k, parts);
    }
    const { text, starts, tokens, matches } = parts;
    const strong = current && current.line === k ? current.column : null;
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
          <Row
            line={text}
            from={starts[piece] ?? text.length}
            to={starts[piece + 1] ?? text.length}
            tokens={tokens}
            matches={matches}
            length={length}
            strong={strong}
          />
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

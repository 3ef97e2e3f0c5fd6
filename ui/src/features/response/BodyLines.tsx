// A virtualised list of body lines: only the visible lines, 6 above and 12 below, are built.
import { forwardRef, useImperativeHandle, useLayoutEffect, useRef, useState } from "react";
import clsx from "clsx";
import { cutText } from "../../core";
import { centredScroll, defaultViewport, lineHeight, lineText, visibleRange, type FormattedBody, type Match } from "./body";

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
        className={clsx("rounded-[2px] text-inherit", p === strong ? "bg-amber-400 dark:bg-amber-500/80" : "bg-amber-200/70 dark:bg-amber-400/30")}
      >
        {text.slice(p, p + needle.length)}
      </mark>,
    );
    last = p + needle.length;
  }
  if (last < text.length) parts.push(text.slice(last));
  return <>{parts}</>;
}

export const BodyLines = forwardRef<BodyLinesHandle, { body: FormattedBody; query: string; current: Match | null; label: string }>(function BodyLines(
  { body, query, current, label },
  ref,
) {
  const scroller = useRef<HTMLDivElement>(null);
  const [top, setTop] = useState(0);
  const [viewport, setViewport] = useState(defaultViewport);
  const count = body.offsets.length;
  const scale = Math.max(1, (count * lineHeight) / maxTrack);
  const track = (count * lineHeight) / scale;
  // On a scaled track the end of the scroll range still reaches the last line.
  const toVirtual = (t: number) => (scale === 1 ? t : (t / Math.max(1, track - viewport)) * (count * lineHeight - viewport));
  const fromVirtual = (v: number) => (scale === 1 ? v : (v / (count * lineHeight - viewport)) * Math.max(1, track - viewport));
  const virtualTop = toVirtual(top);

  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const measure = () => setViewport(el.clientHeight || defaultViewport);
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  useImperativeHandle(ref, () => ({
    scrollToLine(line) {
      const el = scroller.current;
      if (el) el.scrollTop = fromVirtual(centredScroll(line, el.clientHeight || viewport));
    },
    scrollToTop() {
      if (scroller.current) scroller.current.scrollTop = 0;
    },
  }));

  const [first, end] = visibleRange(count, virtualTop, viewport);
  const gutter = `${String(count).length + 1}ch`;
  const lines = [];
  for (let k = first; k < end; k++) {
    const text = lineText(body, k);
    lines.push(
      <div key={k} className="absolute right-0 left-0 flex h-5 items-center" style={{ top: top + (k * lineHeight - virtualTop) }}>
        <span className="shrink-0 pr-3 text-right text-slate-500 select-none dark:text-slate-400" style={{ width: gutter }}>
          {k + 1}
        </span>
        <span className="min-w-0 overflow-hidden whitespace-pre">
          <Highlighted text={cutText(text, shownChars)} query={query} strong={current && current.line === k ? current.column : null} />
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
      className="h-full min-h-0 overflow-x-hidden overflow-y-auto pl-1 font-mono text-[13px] leading-5 outline-none"
    >
      <div className="relative" style={{ height: track }}>
        {lines}
      </div>
    </div>
  );
});

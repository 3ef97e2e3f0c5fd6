// The URL field: the text shows through an overlay that marks {{variable}}
// references; hovering a reference tells its value.
import { useMemo, useRef, useState } from "react";
import clsx from "clsx";
import { previewSegments, type Segment } from "../../core";
import { useStore, useActiveEnvironment } from "../../store-react";
import { isCurlInUrlField, looksLikeCurlCommand } from "../curl";

export const curlHint = "Looks like a cURL command. Press Enter to import.";
const pasteLimit = 102_400;

let measureCanvas: HTMLCanvasElement | null = null;

/** The character index under x (relative to the field's border box), by prefix widths in the field's own font. */
export function charIndexAt(input: HTMLInputElement, x: number): number {
  const style = getComputedStyle(input);
  measureCanvas ??= document.createElement("canvas");
  const ctx = measureCanvas.getContext("2d");
  if (!ctx) return -1;
  ctx.font = style.font || `${style.fontSize} ${style.fontFamily}`;
  const target = x - parseFloat(style.paddingLeft || "0") - parseFloat(style.borderLeftWidth || "0") + input.scrollLeft;
  const text = input.value;
  if (target < 0) return -1;
  if (ctx.measureText(text).width < target) return -1;
  // The smallest n whose prefix of n + 1 characters reaches past x.
  let lo = 0;
  let hi = text.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (ctx.measureText(text.slice(0, mid + 1)).width >= target) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

function OverlayText({ segments }: { segments: Segment[] }) {
  return (
    <>
      {segments.map((s, i) =>
        s.kind === "text" ? (
          <span key={i}>{s.text}</span>
        ) : (
          <span
            key={i}
            className={clsx(
              "rounded-[3px] bg-indigo-100 text-indigo-800 dark:bg-indigo-500/20 dark:text-indigo-200",
              s.resolution.kind === "missing" && "underline decoration-amber-500 decoration-wavy underline-offset-2",
            )}
          >
            {s.text}
          </span>
        ),
      )}
    </>
  );
}

export function UrlField({ onEnter }: { onEnter: () => void }) {
  const store = useStore();
  const url = useStore((s) => s.tabs.find((t) => t.id === s.activeTabId)?.draft.url ?? "");
  const collectionId = useStore((s) => s.tabs.find((t) => t.id === s.activeTabId)?.draft.collectionId ?? "");
  const collection = useStore((s) => s.collections.find((c) => c.id === collectionId) ?? null);
  const environment = useActiveEnvironment();
  const segments = useMemo(() => previewSegments(url, environment, collection), [url, environment, collection]);
  const input = useRef<HTMLInputElement>(null);
  const overlay = useRef<HTMLDivElement>(null);
  const [hover, setHover] = useState<Segment | null>(null);
  const curl = isCurlInUrlField(url);

  const syncScroll = () => {
    if (input.current && overlay.current) overlay.current.scrollLeft = input.current.scrollLeft;
  };

  let tip = null;
  if (hover && hover.kind === "reference") {
    const r = hover.resolution;
    tip =
      r.kind === "missing" ? (
        // The tooltip's own background, repeated so the warning colour is read against it.
        <span className="bg-slate-900 text-amber-300 dark:bg-slate-100 dark:text-amber-800">Unknown variable</span>
      ) : r.kind === "secret" ? (
        "secret"
      ) : (
        <span className="font-mono">{r.value === "" ? "(empty)" : r.value}</span>
      );
  }

  const shared = "h-9 w-full px-3 font-mono text-[13px] leading-9 whitespace-pre";
  return (
    <div className="relative min-w-0 flex-1">
      <div className="relative">
        <div
          ref={overlay}
          aria-hidden="true"
          className={clsx(
            shared,
            "pointer-events-none absolute inset-0 overflow-hidden border border-transparent text-slate-900 dark:text-slate-100",
          )}
        >
          <OverlayText segments={segments} />
        </div>
        <input
          ref={input}
          data-url-field=""
          aria-label="URL"
          autoComplete="off"
          autoCorrect="off"
          autoCapitalize="off"
          spellCheck={false}
          placeholder="Enter a URL, or paste a cURL command"
          value={url}
          className={clsx(
            shared,
            "relative rounded-md border border-slate-300 bg-transparent text-transparent caret-slate-900 placeholder:text-slate-500 dark:border-slate-700 dark:caret-slate-100 dark:placeholder:text-slate-400",
            "selection:bg-indigo-200/60 focus:border-indigo-500 focus:ring-2 focus:ring-indigo-500/30 focus:outline-none dark:selection:bg-indigo-500/40",
          )}
          onChange={(e) => {
            store.patchDraft({ url: e.target.value });
            requestAnimationFrame(syncScroll);
          }}
          onScroll={syncScroll}
          onSelect={syncScroll}
          onKeyUp={syncScroll}
          onKeyDown={(e) => {
            // Enter that ends an input-method composition only confirms the text.
            if (e.key !== "Enter" || e.nativeEvent.isComposing || e.shiftKey || e.altKey || e.ctrlKey || e.metaKey)
              return;
            e.preventDefault();
            if (isCurlInUrlField(e.currentTarget.value)) void store.importCurl(e.currentTarget.value);
            else onEnter();
          }}
          onPaste={(e) => {
            const text = e.clipboardData.getData("text/plain");
            if (new TextEncoder().encode(text).length > pasteLimit || !looksLikeCurlCommand(text)) return;
            e.preventDefault();
            void store.importCurl(text);
          }}
          onMouseMove={(e) => {
            const rect = e.currentTarget.getBoundingClientRect();
            const index = charIndexAt(e.currentTarget, e.clientX - rect.left);
            const seg =
              index < 0 ? undefined : segments.find((g) => g.kind === "reference" && index >= g.start && index < g.end);
            setHover(seg ?? null);
          }}
          onMouseLeave={() => setHover(null)}
        />
      </div>
      {tip !== null && (
        <div
          role="tooltip"
          className="absolute top-full left-0 z-30 mt-1 max-w-full truncate rounded-md bg-slate-900 px-2 py-1 text-xs text-white shadow-lg dark:bg-slate-100 dark:text-slate-900"
        >
          {tip}
        </div>
      )}
      {curl && (
        <p className="absolute top-full left-0 mt-1 text-xs whitespace-nowrap text-indigo-600 dark:text-indigo-300">
          {curlHint}
        </p>
      )}
    </div>
  );
}

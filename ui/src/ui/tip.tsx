// The tooltip of a control. The control keeps its own element whatever the
// tip says: only handlers and, while shown, a description are added to it, and
// the tip itself is built only while it shows. A library root per control cost
// the first screen more than all its tips are worth, and a wrapper that came
// and went with the text remounted the control under the user's typing.
import {
  cloneElement,
  isValidElement,
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type FocusEvent,
  type PointerEvent,
  type ReactElement,
  type ReactNode,
} from "react";
import { createPortal } from "react-dom";

/** How long the pointer rests on a control before its tooltip shows, everywhere. */
export const TOOLTIP_DELAY = 250;
// A tip asked for this soon after another closed shows at once: running the
// pointer along a toolbar reads every tip without waiting at each.
const SKIP_DELAY = 300;
const GAP = 6;
const MARGIN = 8;

type Side = "top" | "bottom" | "left" | "right";

// One tip shows at a time, across the page.
let closeShown: (() => void) | null = null;
let lastClosedAt = -Infinity;

type Handlers = {
  onPointerMove?: (e: PointerEvent<HTMLElement>) => void;
  onPointerLeave?: (e: PointerEvent<HTMLElement>) => void;
  onPointerDown?: (e: PointerEvent<HTMLElement>) => void;
  onClick?: (e: unknown) => void;
  onFocus?: (e: FocusEvent<HTMLElement>) => void;
  onBlur?: (e: FocusEvent<HTMLElement>) => void;
  "aria-describedby"?: string;
};

export function Tip({ content, children, side = "bottom" }: { content: ReactNode; children: ReactNode; side?: Side }) {
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  // The pointer asked for the tip since it came (or pressed the control): it
  // asks again only after leaving, so a pressed control's tip stays away.
  const asked = useRef(false);
  // A press is on: the focus it gives opens no tip.
  const pressed = useRef(false);
  const id = useId();
  const empty = content === null || content === undefined || content === "" || content === false;

  const hide = useCallback(() => {
    clearTimeout(timer.current);
    timer.current = undefined;
    setAnchor((shown) => {
      if (shown) lastClosedAt = performance.now();
      return null;
    });
  }, []);
  const show = useCallback(
    (el: HTMLElement) => {
      clearTimeout(timer.current);
      timer.current = undefined;
      if (closeShown !== hide) closeShown?.();
      closeShown = hide;
      setAnchor(el);
    },
    [hide],
  );

  useEffect(() => {
    if (!anchor) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") hide();
    };
    // A scroll moves the control away from its tip.
    const onScroll = (e: Event) => {
      if (e.target instanceof Node && e.target.contains(anchor)) hide();
    };
    document.addEventListener("keydown", onKey, true);
    window.addEventListener("scroll", onScroll, true);
    return () => {
      document.removeEventListener("keydown", onKey, true);
      window.removeEventListener("scroll", onScroll, true);
    };
  }, [anchor, hide]);
  useEffect(
    () => () => {
      clearTimeout(timer.current);
      if (closeShown === hide) closeShown = null;
    },
    [hide],
  );
  useEffect(() => {
    if (empty) hide();
  }, [empty, hide]);
  // A tip whose control went away shows no more.
  const shown = anchor !== null && !empty && anchor.isConnected ? anchor : null;

  if (!isValidElement(children)) return <>{children}</>;
  const child = children as ReactElement<Handlers>;
  const own = child.props;
  const handlers: Handlers = {
    onPointerMove(e) {
      own.onPointerMove?.(e);
      if (empty || e.pointerType === "touch" || asked.current) return;
      asked.current = true;
      const el = e.currentTarget;
      const wait = performance.now() - lastClosedAt < SKIP_DELAY ? 0 : TOOLTIP_DELAY;
      if (wait === 0) show(el);
      else timer.current = setTimeout(() => show(el), wait);
    },
    onPointerLeave(e) {
      own.onPointerLeave?.(e);
      asked.current = false;
      hide();
    },
    onPointerDown(e) {
      own.onPointerDown?.(e);
      asked.current = true;
      pressed.current = true;
      document.addEventListener("pointerup", () => (pressed.current = false), { once: true, capture: true });
      hide();
    },
    onClick(e) {
      own.onClick?.(e);
      hide();
    },
    onFocus(e) {
      own.onFocus?.(e);
      if (!empty && !pressed.current) show(e.currentTarget);
    },
    onBlur(e) {
      own.onBlur?.(e);
      hide();
    },
  };
  const described = shown ? [own["aria-describedby"], id].filter(Boolean).join(" ") : own["aria-describedby"];
  return (
    <>
      {cloneElement(child, { ...handlers, "aria-describedby": described })}
      {shown && (
        <TipContent id={id} anchor={shown} side={side}>
          {content}
        </TipContent>
      )}
    </>
  );
}

function TipContent({
  id,
  anchor,
  side,
  children,
}: {
  id: string;
  anchor: HTMLElement;
  side: Side;
  children: ReactNode;
}) {
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const tip = ref.current;
    if (!tip) return;
    const at = placeTip(anchor.getBoundingClientRect(), tip.getBoundingClientRect(), side, {
      width: document.documentElement.clientWidth,
      height: document.documentElement.clientHeight,
    });
    tip.dataset.side = at.side;
    tip.style.transform = `translate(${at.x}px, ${at.y}px)`;
    tip.style.visibility = "";
  });
  return createPortal(
    <div
      ref={ref}
      id={id}
      role="tooltip"
      style={{ position: "fixed", left: 0, top: 0, visibility: "hidden" }}
      className="pointer-events-none z-50 max-w-sm rounded-md bg-slate-900 px-2 py-1 text-xs break-words whitespace-pre-line text-white shadow-lg dark:bg-slate-100 dark:text-slate-900"
    >
      {children}
    </div>,
    document.body,
  );
}

interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/**
 * Where a tip of the given size goes beside its control: on the asked side
 * when it fits there or the other side has no more room, else on the other
 * side; centred on the control and kept inside the window.
 */
export function placeTip(
  control: Box,
  tip: { width: number; height: number },
  side: Side,
  view: { width: number; height: number },
) {
  const across = side === "top" || side === "bottom";
  const room: Record<Side, number> = {
    top: control.top,
    bottom: view.height - (control.top + control.height),
    left: control.left,
    right: view.width - (control.left + control.width),
  };
  const other: Record<Side, Side> = { top: "bottom", bottom: "top", left: "right", right: "left" };
  const need = (across ? tip.height : tip.width) + GAP + MARGIN;
  const at = room[side] < need && room[other[side]] > room[side] ? other[side] : side;
  let x: number;
  let y: number;
  if (across) {
    x = control.left + control.width / 2 - tip.width / 2;
    y = at === "top" ? control.top - GAP - tip.height : control.top + control.height + GAP;
  } else {
    y = control.top + control.height / 2 - tip.height / 2;
    x = at === "left" ? control.left - GAP - tip.width : control.left + control.width + GAP;
  }
  const inside = (v: number, size: number, limit: number) => Math.max(MARGIN, Math.min(v, limit - MARGIN - size));
  return {
    side: at,
    x: Math.round(across ? inside(x, tip.width, view.width) : x),
    y: Math.round(across ? y : inside(y, tip.height, view.height)),
  };
}

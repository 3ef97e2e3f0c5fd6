import { useSyncExternalStore } from "react";

// From this width the window shows the sidebar and the two panes side by side.
export const WIDE_FROM = 1024;

function subscribe(l: () => void) {
  window.addEventListener("resize", l);
  return () => window.removeEventListener("resize", l);
}

export const useWindowWidth = () => useSyncExternalStore(subscribe, () => window.innerWidth);
export const useWide = () => useSyncExternalStore(subscribe, () => window.innerWidth >= WIDE_FROM);

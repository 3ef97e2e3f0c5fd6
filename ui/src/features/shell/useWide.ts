import { useSyncExternalStore } from "react";
import { WIDE_FROM } from "./layout";

function subscribe(l: () => void) {
  window.addEventListener("resize", l);
  return () => window.removeEventListener("resize", l);
}

export const useWindowWidth = () => useSyncExternalStore(subscribe, () => window.innerWidth);
export const useWide = () => useSyncExternalStore(subscribe, () => window.innerWidth >= WIDE_FROM);

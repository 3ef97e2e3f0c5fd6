// The theme: "light" and "dark" force it, "system" follows the system live.
import { useEffect, useSyncExternalStore } from "react";
import { APPEARANCE_KEY, readAppearance, write, type Appearance } from "./layout";

let appearance: Appearance = readAppearance();
const listeners = new Set<() => void>();

function systemDark(): boolean {
  return typeof matchMedia === "function" && matchMedia("(prefers-color-scheme: dark)").matches;
}

export function resolvedDark(a: Appearance = appearance): boolean {
  return a === "dark" || (a === "system" && systemDark());
}

function apply(): void {
  const dark = resolvedDark();
  const root = document.documentElement;
  root.classList.toggle("dark", dark);
  root.style.colorScheme = dark ? "dark" : "light";
  for (const l of listeners) l();
}

export function setAppearance(a: Appearance): void {
  appearance = a;
  write(APPEARANCE_KEY, a);
  apply();
}

function subscribe(l: () => void) {
  listeners.add(l);
  return () => listeners.delete(l);
}

export function useAppearance(): Appearance {
  return useSyncExternalStore(subscribe, () => appearance);
}

export function useDark(): boolean {
  return useSyncExternalStore(subscribe, () => resolvedDark());
}

/** Applies the stored theme and follows the system's preference while it is "system". */
export function useAppearanceRoot(): void {
  useEffect(() => {
    apply();
    if (typeof matchMedia !== "function") return;
    const query = matchMedia("(prefers-color-scheme: dark)");
    const onChange = () => apply();
    query.addEventListener("change", onChange);
    return () => query.removeEventListener("change", onChange);
  }, []);
}

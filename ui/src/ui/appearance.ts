// The theme: "light" and "dark" force it, "system" follows the system live.
import { useEffect, useSyncExternalStore } from "react";
import { readPref, writePref } from "./prefs";

export const APPEARANCE_KEY = "pelkan-appearance";

export type Appearance = "light" | "dark" | "system";

export function readAppearance(): Appearance {
  const v = readPref(APPEARANCE_KEY);
  return v === "light" || v === "dark" || v === "system" ? v : "system";
}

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
  writePref(APPEARANCE_KEY, a);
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

let following = false;

/** Applies the stored theme and follows the system's preference while it is "system"; once per page. */
export function startAppearance(): void {
  if (following || typeof document === "undefined") return;
  following = true;
  apply();
  if (typeof matchMedia !== "function") return;
  matchMedia("(prefers-color-scheme: dark)").addEventListener("change", () => apply());
}

// The stored theme holds from the first screen on (loading, welcome), not only once the shell shows.
startAppearance();

export function useAppearanceRoot(): void {
  useEffect(() => startAppearance(), []);
}

// Layout sizes kept on this computer, and the limits they are held within.
import { readPref as read } from "../../ui";

export const SIDEBAR_DEFAULT = 280;
export const SIDEBAR_MIN = 200;
export const RAIL_WIDTH = 40;
export const SPLIT_DEFAULT = 0.56;
export const SPLIT_MIN = 0.28;
export const SPLIT_MAX = 0.72;

export const SIDEBAR_KEY = "pelkan-sidebar-width";
export const SPLIT_KEY = "pelkan-split";

export function sidebarMax(windowWidth: number): number {
  return Math.max(SIDEBAR_MIN, Math.floor(windowWidth * 0.4));
}

export function clampSidebar(width: number, windowWidth: number): number {
  return Math.min(sidebarMax(windowWidth), Math.max(SIDEBAR_MIN, width));
}

export function clampSplit(share: number): number {
  return Math.min(SPLIT_MAX, Math.max(SPLIT_MIN, share));
}

function readNumber(key: string): number | null {
  const raw = read(key);
  if (raw === null || raw.trim() === "") return null;
  const n = Number(raw);
  return Number.isFinite(n) ? n : null;
}

export function readSidebarWidth(): number {
  return readNumber(SIDEBAR_KEY) ?? SIDEBAR_DEFAULT;
}

export function readSplit(): number {
  return clampSplit(readNumber(SPLIT_KEY) ?? SPLIT_DEFAULT);
}

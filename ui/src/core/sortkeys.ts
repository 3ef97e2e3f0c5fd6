// Sort keys for copies placed right after the item they copy, and copy names.
import { cutText } from "./documents";

export const KEY_ALPHABET = "-.0123456789:ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
export const KEY_LIMIT = 64;
const DEFAULT_KEY = "a0";
const NAME_ROOM = 195;

function position(ch: string | undefined): number | undefined {
  if (ch === undefined) return undefined;
  const i = KEY_ALPHABET.indexOf(ch);
  return i < 0 ? undefined : i;
}

function extend(k: string): string {
  return k.length < KEY_LIMIT ? k + "0" : k;
}

/** A key after `lower` and, where the alphabet allows, before `upper`. */
export function keyBetween(lower: string | undefined | null, upper?: string | null): string {
  const b = lower ? lower : DEFAULT_KEY;
  if (upper === undefined || upper === null || !(upper > b)) return extend(b);
  const u = upper;
  let p = 0;
  const shorter = Math.min(b.length, u.length);
  while (p < shorter && b[p] === u[p]) p += 1;
  if (p === b.length) {
    const r = position(u[p]);
    if (r !== undefined && r > 0 && b.length < KEY_LIMIT) {
      const k = b + KEY_ALPHABET[Math.floor(r / 2)];
      if (k > b && k < u) return k;
    }
    if (b.length >= KEY_LIMIT) return b;
    const dash = b + "-";
    if (dash > b && dash < u) return dash;
    const dashed = extend(dash);
    return dashed < u ? dashed : extend(b);
  }
  const x = position(b[p]);
  const y = position(u[p]);
  if (x !== undefined && y !== undefined && y > x + 1) {
    const k = b.slice(0, p) + KEY_ALPHABET[Math.floor((x + y) / 2)];
    if (k > b && k < u && k.length <= KEY_LIMIT) return k;
  }
  return extend(b);
}

function codeUnitCompare(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

/** The key for a copy placed right after the sibling with `id`. */
export function sortKeyAfter(siblings: readonly { id: string; sortKey?: string }[], id: string): string {
  const ordered = [...siblings].sort(
    (a, b) => codeUnitCompare(a.sortKey ?? "", b.sortKey ?? "") || codeUnitCompare(a.id, b.id),
  );
  const i = ordered.findIndex((s) => s.id === id);
  const found = i >= 0 ? ordered[i] : undefined;
  const k = found?.sortKey ? found.sortKey : DEFAULT_KEY;
  const nextKey = found ? ordered[i + 1]?.sortKey : undefined;
  const n = nextKey ? nextKey : undefined;
  if (n !== undefined && !(n > k)) return keyBetween(k);
  return keyBetween(k, n);
}

/** "<name> copy", kept within 200 UTF-16 code units. */
export function copyName(name: string): string {
  if (name.length <= NAME_ROOM) return `${name} copy`;
  const cut = cutText(name, NAME_ROOM).trimEnd();
  return `${cut === "" ? "Item" : cut} copy`;
}

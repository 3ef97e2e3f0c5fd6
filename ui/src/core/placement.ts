// Where requests and folders live: the order of siblings, the sort key for a
// place among them, and the Content-Type row a body type brings along.
import type { BodyMode, FolderDocument, KeyValueRow, RequestDocument } from "./documents";
import { KEY_ALPHABET, KEY_LIMIT, keyBetween } from "./sortkeys";

export type ItemKind = "request" | "folder";

/** A collection and, optionally, one of its folders. */
export interface Place {
  collectionId: string;
  folderId: string | null;
}

/** Before or after a sibling, or (without one) at the end. */
export interface Position {
  before?: string;
  after?: string;
}

export interface Sibling {
  kind: ItemKind;
  id: string;
  sortKey: string;
}

function codeUnits(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

/** Siblings in the order the tree shows them: by sort key, folders first on a tie. */
export function compareSiblings(a: Sibling, b: Sibling): number {
  return codeUnits(a.sortKey, b.sortKey) || (a.kind === b.kind ? 0 : a.kind === "folder" ? -1 : 1);
}

export function siblingsAt(
  s: { folders: readonly FolderDocument[]; requests: readonly RequestDocument[] },
  place: Place,
): Sibling[] {
  const out: Sibling[] = [];
  for (const f of s.folders) {
    if (f.collectionId === place.collectionId && f.parentId === place.folderId)
      out.push({ kind: "folder", id: f.id, sortKey: f.sortKey });
  }
  for (const r of s.requests) {
    if (r.collectionId === place.collectionId && r.folderId === place.folderId)
      out.push({ kind: "request", id: r.id, sortKey: r.sortKey });
  }
  return out.sort(compareSiblings);
}

// The smallest key character: a key before every other starts above it.
const FLOOR = "-";

/** A key strictly between the neighbours' keys (either may be missing). */
export function keyAmong(lower: string | undefined, upper: string | undefined): string {
  let k: string;
  if (upper === undefined) k = keyBetween(lower ?? null);
  else if (lower === undefined) {
    k = keyBetween(upper > "a0" ? null : FLOOR, upper);
    if (k >= upper) k = keyBetween(FLOOR, upper);
  } else k = keyBetween(lower, upper);
  // Nothing sorts between "a" and "a-": a key ending in the smallest character
  // would leave no room for the next drop before it, so it takes one more.
  while (k.endsWith(FLOOR) && k.length < KEY_LIMIT) {
    const wide = `${k}V`;
    if (upper === undefined || wide < upper) return wide;
    const m = keyBetween(k, upper);
    if (m <= k || m >= upper) break;
    k = m;
  }
  return k;
}

/** The sort key for `id` placed at `position` among the siblings at the place (itself left out). */
export function sortKeyAt(siblings: readonly Sibling[], id: string, position: Position = {}): string {
  const list = siblings.filter((x) => x.id !== id);
  let index = list.length;
  if (position.before !== undefined) {
    const i = list.findIndex((x) => x.id === position.before);
    if (i >= 0) index = i;
  } else if (position.after !== undefined) {
    const i = list.findIndex((x) => x.id === position.after);
    if (i >= 0) index = i + 1;
  }
  return keyAmong(list[index - 1]?.sortKey, list[index]?.sortKey);
}

// ---------------------------------------------------------------- collections

// Made on first use: the first Intl object loads the locale data, which a
// workspace of one collection does not need for its first screen.
let collator: Intl.Collator | undefined;
const collate = (a: string, b: string) => (collator ??= new Intl.Collator(undefined)).compare(a, b);

/** The tree's order of collections: by sort key in the reader's collation, then by name. */
export function compareCollections(
  a: { sortKey?: string; name: string },
  b: { sortKey?: string; name: string },
): number {
  return collate(a.sortKey ?? "", b.sortKey ?? "") || collate(a.name, b.name);
}

/**
 * The sort key for the collection `id` placed at `position` among `ordered`
 * (the collections of its workspace in the tree's order), or null when no key
 * fits there (the next one has no key: nothing sorts before it). Collections
 * are shown in collation order, where a key between the neighbours in
 * code-unit order may land elsewhere ("O" sits after "m"), so the key is
 * checked the way the tree compares and another one taken when it would.
 */
export function collectionKeyAt(
  ordered: readonly { id: string; sortKey?: string }[],
  id: string,
  position: Position = {},
): string | null {
  const list = ordered.filter((x) => x.id !== id);
  const index = indexAt(list, position);
  const lower = list[index - 1]?.sortKey ?? "";
  const upper = index < list.length ? (list[index]!.sortKey ?? "") : undefined;
  const fits = (k: string) => collate(lower, k) < 0 && (upper === undefined || collate(k, upper) < 0);
  const first = keyAmong(lower || undefined, upper || undefined);
  if (fits(first)) return first;
  for (const tail of ["", "V"]) {
    for (const c of KEY_ALPHABET) {
      const k = lower + c + tail;
      if (k.length <= KEY_LIMIT && !k.endsWith(FLOOR) && fits(k)) return k;
    }
  }
  return null;
}

/** Keys for a whole list in its order, the same in collation and code-unit order (digits and small letters). */
export function evenKeys(n: number): string[] {
  const digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  let width = 1;
  while (digits.length ** width < n) width += 1;
  return Array.from({ length: n }, (_, i) => {
    let k = "";
    for (let j = 0, v = i; j < width; j++, v = Math.floor(v / digits.length)) k = digits[v % digits.length] + k;
    return `b${k}`;
  });
}

function indexAt(list: readonly { id: string }[], position: Position): number {
  if (position.before !== undefined) {
    const i = list.findIndex((x) => x.id === position.before);
    if (i >= 0) return i;
  } else if (position.after !== undefined) {
    const i = list.findIndex((x) => x.id === position.after);
    if (i >= 0) return i + 1;
  }
  return list.length;
}

// ---------------------------------------------------------------- body types

const CONTENT_TYPE = "content-type";

/** The Content-Type a body type brings, if any. */
export function contentTypeFor(mode: BodyMode): string | null {
  if (mode === "json") return "application/json";
  if (mode === "form" || mode === "urlencoded") return "application/x-www-form-urlencoded";
  return null;
}

/**
 * The header rows after the body type changed from `from` to `to`: a request
 * without a Content-Type row gets the new type's; a row still holding what the
 * old type brought follows the new type (and goes when it brings none); a row
 * the user wrote stays as it is.
 */
export function headersForBodyMode(headers: readonly KeyValueRow[], from: BodyMode, to: BodyMode): KeyValueRow[] {
  const want = contentTypeFor(to);
  const had = contentTypeFor(from);
  const rows = headers.filter((h) => h.key.trim().toLowerCase() === CONTENT_TYPE);
  if (rows.length === 0) {
    return want === null ? headers.slice() : [...headers, { key: "Content-Type", value: want, enabled: true }];
  }
  const only = rows.length === 1 ? rows[0]! : null;
  if (only === null || had === null || !only.enabled || only.value.trim() !== had) return headers.slice();
  if (want === null) return headers.filter((h) => h !== only);
  return headers.map((h) => (h === only ? { ...h, value: want } : h));
}

/** The names of the collection and folders a place is in, outermost first. */
export function placeNames(
  s: { collections: readonly { id: string; name: string }[]; folders: readonly FolderDocument[] },
  place: Place,
): string[] {
  const out: string[] = [];
  const seen = new Set<string>();
  for (let id = place.folderId; id !== null && !seen.has(id);) {
    seen.add(id);
    const f = s.folders.find((x) => x.id === id);
    if (!f) break;
    out.unshift(f.name);
    id = f.parentId;
  }
  const c = s.collections.find((x) => x.id === place.collectionId);
  if (c) out.unshift(c.name);
  return out;
}

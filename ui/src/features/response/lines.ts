// Line lengths, wrapped rows and JSON tokens for the body lines on screen.
import type { FormattedBody } from "./body";

/** Each line's length (cut at `limit`) and the longest of them. */
export function lineLengths(body: FormattedBody, limit: number): { each: Int32Array; longest: number } {
  const n = body.offsets.length;
  const each = new Int32Array(n);
  let longest = 0;
  for (let k = 0; k < n; k++) {
    const start = body.offsets[k]!;
    const next = k + 1 < n ? body.offsets[k + 1]! - 1 : body.text.length;
    const len = Math.min(limit, Math.max(0, next - start));
    each[k] = len;
    if (len > longest) longest = len;
  }
  return { each, longest };
}

/** The first wrapped row of each line, and the row count at index `n`. */
export function wrapRows(lengths: Int32Array, columns: number): Int32Array {
  const rows = new Int32Array(lengths.length + 1);
  for (let k = 0; k < lengths.length; k++) rows[k + 1] = rows[k]! + Math.max(1, Math.ceil(lengths[k]! / columns));
  return rows;
}

/** The line a wrapped row belongs to. */
export function rowOf(rows: Int32Array, row: number): number {
  let lo = 0;
  let hi = rows.length - 2;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (rows[mid]! <= row) lo = mid;
    else hi = mid - 1;
  }
  return Math.max(0, lo);
}

export type JsonTokenKind = "key" | "string" | "number" | "boolean" | "null";

export interface JsonToken {
  kind: JsonTokenKind;
  start: number;
  end: number;
}

const token = /"(?:[^"\\]|\\.)*"(\s*:)?|-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?|\b(?:true|false)\b|\bnull\b/g;

/** The JSON tokens of one line of pretty-printed JSON; a string followed by a colon is a key. */
export function jsonTokens(line: string): JsonToken[] {
  const out: JsonToken[] = [];
  token.lastIndex = 0;
  for (let m = token.exec(line); m !== null; m = token.exec(line)) {
    const t = m[0];
    const start = m.index;
    if (t.startsWith('"')) {
      const key = m[1] !== undefined;
      out.push({ kind: key ? "key" : "string", start, end: start + t.length - (key ? m[1]!.length : 0) });
    } else if (t === "true" || t === "false") out.push({ kind: "boolean", start, end: start + t.length });
    else if (t === "null") out.push({ kind: "null", start, end: start + t.length });
    else out.push({ kind: "number", start, end: start + t.length });
  }
  return out;
}

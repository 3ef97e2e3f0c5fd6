// Line lengths, wrapped rows and JSON tokens for the body lines on screen.
import { lowerInPlace, type FormattedBody } from "./body";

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

/**
 * The first wrapped row of each line, and the row count at index `n`. A line
 * takes ceil(length / columns) rows; where characters may be more than one
 * UTF-16 unit or two columns wide, `rowCount` counts the rows of each line
 * that might not fit (no character is wider than two columns a unit).
 */
export function wrapRows(lengths: Int32Array, columns: number, rowCount?: (line: number) => number): Int32Array {
  const rows = new Int32Array(lengths.length + 1);
  for (let k = 0; k < lengths.length; k++) {
    const len = lengths[k]!;
    let n: number;
    if (!rowCount) n = Math.max(1, Math.ceil(len / columns));
    else n = 2 * len <= columns ? 1 : rowCount(k);
    rows[k + 1] = rows[k]! + n;
  }
  return rows;
}

// Marks, joiners, surrogates and wide characters are all at U+0300 or above;
// text without any (V8 answers at once for a one-byte string) wraps by length.
const beyondLatin = /[\u0300-\uffff]/;

/** Whether some character of the text may take more than one UTF-16 unit or one column. */
export function mayJoin(text: string): boolean {
  return beyondLatin.test(text);
}

// Characters shown two columns wide in a monospace font: emoji, Hangul, CJK, full-width forms.
const wideRanges = String.raw`\p{Emoji_Presentation}\p{RI}\u1100-\u115f\u2e80-\u303e\u3041-\u33ff\u3400-\u4dbf\u4e00-\u9fff\ua000-\ua4cf\uac00-\ud7a3\uf900-\ufaff\ufe30-\ufe4f\uff00-\uff60\uffe0-\uffe6\u{20000}-\u{3fffd}`;
// A character that is not one unit and one column: an astral code point or a
// lone surrogate, a combining mark or variation selector, a zero-width joiner,
// a wide character.
const uneven = new RegExp(String.raw`[\u{10000}-\u{10ffff}\ud800-\udfff\u200d\p{M}${wideRanges}]`, "u");
// A cluster that starts with a wide character, or asks for emoji presentation.
const wide = new RegExp(String.raw`^[${wideRanges}]|\ufe0f`, "u");

// One user-perceived character, near enough for a monospace row: a code point
// (or a pair of regional indicators, a flag) with its marks, skin-tone
// modifiers and tags, and whatever a zero-width joiner ties to it.
const cluster = /(?:\p{RI}\p{RI}|[^])(?:[\p{M}\u{1f3fb}-\u{1f3ff}\u{e0020}-\u{e007f}]|\u200d[^]?)*/gu;

/**
 * Where each wrapped row of a line starts: at most `columns` columns a row
 * (a wide character takes two), never inside a surrogate pair or between a
 * character and its marks, so an emoji is never cut in two.
 */
export function rowStarts(line: string, columns: number): number[] {
  const out = [0];
  if (!uneven.test(line)) {
    for (let s = columns; s < line.length; s += columns) out.push(s);
    return out;
  }
  cluster.lastIndex = 0;
  let used = 0;
  for (let m = cluster.exec(line); m !== null; m = cluster.exec(line)) {
    const w = wide.test(m[0]) ? 2 : 1;
    if (used > 0 && used + w > columns) {
      out.push(m.index);
      used = 0;
    }
    used += w;
  }
  return out;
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

/** Where the query occurs in a line, case-insensitive and not overlapping, as the body search finds it. */
export function lineMatches(line: string, query: string): number[] {
  if (query === "") return [];
  const hay = lowerInPlace(line);
  const needle = lowerInPlace(query);
  const step = Math.max(1, needle.length);
  const out: number[] = [];
  for (let p = hay.indexOf(needle); p !== -1; p = hay.indexOf(needle, p + step)) out.push(p);
  return out;
}

/** A run of a line in one colour, inside one match or none. */
export interface Segment {
  start: number;
  end: number;
  kind: JsonTokenKind | null;
  /** the start of the match it belongs to */
  match: number | null;
}

/**
 * A line from..to cut into runs wherever a colour token or a
 * match (each `length` long) begins or ends, so a match keeps the colours of
 * the tokens it covers and a token keeps its colour on both sides of a match.
 */
export function segments(
  from: number,
  to: number,
  tokens: readonly JsonToken[],
  matches: readonly number[],
  length: number,
): Segment[] {
  const out: Segment[] = [];
  let t = 0;
  let m = 0;
  for (let p = from; p < to;) {
    while (t < tokens.length && tokens[t]!.end <= p) t++;
    while (m < matches.length && matches[m]! + length <= p) m++;
    const tok = tokens[t];
    const at = matches[m];
    const inToken = tok !== undefined && tok.start <= p;
    const inMatch = at !== undefined && at <= p;
    let end = to;
    if (tok !== undefined) end = Math.min(end, inToken ? tok.end : tok.start);
    if (at !== undefined) end = Math.min(end, inMatch ? at + length : at);
    out.push({ start: p, end, kind: inToken ? tok.kind : null, match: inMatch ? at : null });
    p = end;
  }
  return out;
}

// Re-indents JSON text with two spaces, checking the grammar as it goes. The
// output is written from the text itself, so numbers and string escapes stay
// exactly as the server wrote them (64-bit ids keep their digits) and duplicate
// keys stay visible. Characters go into one growing UTF-16 buffer and line
// starts are recorded while writing: millions of small strings joined at the
// end, or a JSON.parse first, cost several times more on large bodies.

export function prettyJson(text: string): string | null {
  return prettyJsonLines(text)?.text ?? null;
}

const enum Expect {
  Value,
  Key,
  Colon,
  After,
}

function isDigit(c: number): boolean {
  return c >= 48 && c <= 57;
}

function isHex(c: number): boolean {
  return (c >= 48 && c <= 57) || (c >= 65 && c <= 70) || (c >= 97 && c <= 102);
}

/** The end of the JSON number at i, or -1. */
function numberEnd(text: string, i: number): number {
  let j = i;
  if (text.charCodeAt(j) === 45) j++;
  const first = text.charCodeAt(j);
  if (first === 48) j++;
  else if (first >= 49 && first <= 57) while (isDigit(text.charCodeAt(j))) j++;
  else return -1;
  if (text.charCodeAt(j) === 46) {
    j++;
    if (!isDigit(text.charCodeAt(j))) return -1;
    while (isDigit(text.charCodeAt(j))) j++;
  }
  const e = text.charCodeAt(j);
  if (e === 101 || e === 69) {
    j++;
    const sign = text.charCodeAt(j);
    if (sign === 43 || sign === 45) j++;
    if (!isDigit(text.charCodeAt(j))) return -1;
    while (isDigit(text.charCodeAt(j))) j++;
  }
  return j;
}

/** The re-indented text with the start of every line (offsets as in FormattedBody); null when not JSON. */
export function prettyJsonLines(text: string): { text: string; offsets: Uint32Array } | null {
  const n = text.length;
  // Pure ASCII text (the usual case) goes through bytes, whose decoding is several times faster.
  const ascii = !/[\u0080-\uffff]/.test(text);
  const Chars = ascii ? Uint8Array : Uint16Array;
  let cap = 2 * n + 1024;
  let buf: Uint8Array | Uint16Array = new Chars(cap);
  let o = 0;
  let lines = new Uint32Array(1024);
  let lineCount = 1;
  // Open containers: 1 for an object, 2 for an array.
  let stack = new Uint8Array(64);
  let depth = 0;
  let state = Expect.Value;
  let i = 0;

  const grow = (need: number) => {
    cap = Math.max(cap * 2, need);
    const next = new Chars(cap);
    next.set(buf.subarray(0, o));
    buf = next;
  };
  const newline = () => {
    buf[o++] = 10;
    if (lineCount === lines.length) {
      const next = new Uint32Array(lines.length * 2);
      next.set(lines);
      lines = next;
    }
    lines[lineCount++] = o;
    buf.fill(32, o, o + depth * 2);
    o += depth * 2;
  };
  const open = (kind: number) => {
    if (depth === stack.length) {
      const next = new Uint8Array(stack.length * 2);
      next.set(stack);
      stack = next;
    }
    stack[depth++] = kind;
  };
  /** Copies the string starting at i, checking it on the way; false when it is not a JSON string. */
  const copyString = (): boolean => {
    // A string is never longer in the output than in the text: room for the rest of the text is enough.
    if (o + (n - i) > cap) grow(o + (n - i));
    buf[o++] = 34;
    i++;
    for (;;) {
      const d = text.charCodeAt(i++);
      buf[o++] = d;
      if (d === 34) return true;
      if (d === 92) {
        const e = text.charCodeAt(i++);
        buf[o++] = e;
        if (e === 117) {
          for (let k = 0; k < 4; k++) {
            const h = text.charCodeAt(i++);
            if (!isHex(h)) return false;
            buf[o++] = h;
          }
        } else if (!(e === 34 || e === 92 || e === 47 || e === 98 || e === 102 || e === 110 || e === 114 || e === 116))
          return false;
      } else if (d < 32 || d !== d) return false; // a control character, or the end of the text (NaN)
    }
  };
  const copyRange = (end: number) => {
    for (; i < end; i++) buf[o++] = text.charCodeAt(i);
  };

  while (i < n) {
    const c = text.charCodeAt(i);
    if (c === 32 || c === 9 || c === 10 || c === 13) {
      i++;
      continue;
    }
    if (o + 16 + depth * 2 > cap) grow(o + 16 + depth * 2);
    switch (state) {
      case Expect.Key:
        if (c !== 34 || !copyString()) return null;
        state = Expect.Colon;
        break;
      case Expect.Colon:
        if (c !== 58) return null;
        buf[o++] = 58;
        buf[o++] = 32;
        i++;
        state = Expect.Value;
        break;
      case Expect.Value:
        if (c === 34) {
          if (!copyString()) return null;
          state = Expect.After;
        } else if (c === 123 || c === 91) {
          let j = i + 1;
          let d = text.charCodeAt(j);
          while (d === 32 || d === 9 || d === 10 || d === 13) d = text.charCodeAt(++j);
          buf[o++] = c;
          if (d === c + 2) {
            buf[o++] = d;
            i = j + 1;
            state = Expect.After;
          } else {
            open(c === 123 ? 1 : 2);
            newline();
            i++;
            state = c === 123 ? Expect.Key : Expect.Value;
          }
        } else if (c === 45 || isDigit(c)) {
          const end = numberEnd(text, i);
          if (end < 0) return null;
          if (o + (end - i) > cap) grow(o + (end - i));
          copyRange(end);
          state = Expect.After;
        } else if (c === 116 && text.startsWith("true", i)) {
          copyRange(i + 4);
          state = Expect.After;
        } else if (c === 102 && text.startsWith("false", i)) {
          copyRange(i + 5);
          state = Expect.After;
        } else if (c === 110 && text.startsWith("null", i)) {
          copyRange(i + 4);
          state = Expect.After;
        } else return null;
        break;
      case Expect.After: {
        if (depth === 0) return null;
        const top = stack[depth - 1];
        if (c === 44) {
          buf[o++] = 44;
          newline();
          i++;
          state = top === 1 ? Expect.Key : Expect.Value;
        } else if ((c === 125 && top === 1) || (c === 93 && top === 2)) {
          depth--;
          newline();
          buf[o++] = c;
          i++;
        } else return null;
        break;
      }
    }
  }
  if (state !== Expect.After || depth !== 0) return null;
  const out = new TextDecoder(ascii ? "utf-8" : "utf-16le").decode(buf.subarray(0, o));
  return { text: out, offsets: lines.slice(0, lineCount) };
}

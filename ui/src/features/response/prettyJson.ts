// Re-indents JSON text with two spaces. JSON.parse only checks that the text
// is JSON; the output is written from the text itself, so numbers and string
// escapes stay exactly as the server wrote them (64-bit ids keep their digits)
// and duplicate keys stay visible. Returns null when the text is not JSON.
// Characters go into one growing UTF-16 buffer: millions of small strings
// joined at the end cost several times more on large bodies.

export function prettyJson(text: string): string | null {
  try {
    JSON.parse(text);
  } catch {
    return null;
  }
  const n = text.length;
  let cap = n + (n >> 1) + 1024;
  let buf = new Uint16Array(cap);
  let o = 0;
  let depth = 0;
  let i = 0;
  const grow = (need: number) => {
    cap = Math.max(cap * 2, need);
    const next = new Uint16Array(cap);
    next.set(buf.subarray(0, o));
    buf = next;
  };
  const newline = () => {
    buf[o++] = 10;
    buf.fill(32, o, o + depth * 2);
    o += depth * 2;
  };
  while (i < n) {
    const c = text.charCodeAt(i);
    if (o + 8 + depth * 2 > cap) grow(o + 8 + depth * 2);
    if (c === 34) {
      // The closing quote is the first one not preceded by an odd run of backslashes.
      let j = i + 1;
      for (;;) {
        j = text.indexOf('"', j);
        let k = j - 1;
        while (text.charCodeAt(k) === 92) k--;
        if (((j - 1 - k) & 1) === 0) break;
        j++;
      }
      j++;
      if (o + (j - i) > cap) grow(o + (j - i));
      for (; i < j; i++) buf[o++] = text.charCodeAt(i);
    } else if (c === 123 || c === 91) {
      let j = i + 1;
      let d = text.charCodeAt(j);
      while (d === 32 || d === 9 || d === 10 || d === 13) d = text.charCodeAt(++j);
      if (d === c + 2) {
        buf[o++] = c;
        buf[o++] = d;
        i = j + 1;
      } else {
        buf[o++] = c;
        depth++;
        newline();
        i++;
      }
    } else if (c === 125 || c === 93) {
      depth--;
      newline();
      buf[o++] = c;
      i++;
    } else if (c === 44) {
      buf[o++] = 44;
      newline();
      i++;
    } else if (c === 58) {
      buf[o++] = 58;
      buf[o++] = 32;
      i++;
    } else if (c === 32 || c === 9 || c === 10 || c === 13) {
      i++;
    } else {
      buf[o++] = c;
      i++;
    }
  }
  return new TextDecoder("utf-16le").decode(buf.subarray(0, o));
}

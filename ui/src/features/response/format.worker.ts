// The formatting worker: answers each numbered request with the same number.
// Line offsets travel as a transferred Uint32Array, not as a cloned list.
import { prettyJsonLines } from "./prettyJson";

interface FormatRequest {
  id: number;
  text: string;
  pretty: boolean;
}

function offsetsOf(text: string): Uint32Array {
  let offsets = new Uint32Array(1024);
  let n = 1;
  for (let i = text.indexOf("\n"); i !== -1; i = text.indexOf("\n", i + 1)) {
    if (n === offsets.length) {
      const next = new Uint32Array(n * 2);
      next.set(offsets);
      offsets = next;
    }
    offsets[n++] = i + 1;
  }
  return offsets.slice(0, n);
}

self.onmessage = (event: MessageEvent<FormatRequest>) => {
  const { id, text, pretty } = event.data;
  const formatted = (pretty ? prettyJsonLines(text) : null) ?? { text, offsets: offsetsOf(text) };
  (self as unknown as Worker).postMessage({ id, text: formatted.text, offsets: formatted.offsets }, [
    formatted.offsets.buffer,
  ]);
};

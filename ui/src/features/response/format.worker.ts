// The formatting worker: answers each numbered request with the same number.
import { prettyJson } from "./prettyJson";

interface FormatRequest {
  id: number;
  text: string;
  pretty: boolean;
}

function offsetsOf(text: string): number[] {
  const offsets = [0];
  for (let i = text.indexOf("\n"); i !== -1; i = text.indexOf("\n", i + 1)) offsets.push(i + 1);
  return offsets;
}

self.onmessage = (event: MessageEvent<FormatRequest>) => {
  const { id, text, pretty } = event.data;
  const out = pretty ? (prettyJson(text) ?? text) : text;
  (self as unknown as Worker).postMessage({ id, text: out, offsets: offsetsOf(out) });
};

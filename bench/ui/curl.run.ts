// Parsing a pasted cURL command the size of the largest paste the URL field
// takes (100 KiB, nearly all of it a --data-raw body; in the cmd form the
// carets take a third of it). Goal: under 5 ms.
// Anchor: JSON.parse of the same text as one JSON string, a native scan of
// every character measured in the same run.
//   cd ui && npx vitest run --config vitest.bench.config.ts curl
import { test } from "vitest";
import { parseCurl } from "../../ui/src/features/curl";

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)]!;
}

function timeEach(runs: number, body: () => void): number[] {
  const out: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    body();
    out.push(performance.now() - t);
  }
  return out;
}

const SIZE = 100 * 1024;

function jsonBody(size = SIZE): string {
  const items: string[] = [];
  for (let i = 0; items.join(",").length < size - 400; i++) items.push(`{"id":${i},"name":"item ${i}","tags":["a","b"],"note":"it's \\"quoted\\""}`);
  return `[${items.join(",")}]`;
}

function formBody(): string {
  const pairs: string[] = [];
  for (let i = 0; pairs.join("&").length < SIZE - 400; i++) pairs.push(`field${i}=value+${i}%2C${i}`);
  return pairs.join("&");
}

const header = "curl 'https://api.example.com/v1/items?page=2&per_page=100' \\\n  -H 'accept: application/json' \\\n  -H 'content-type: application/json' \\\n";

const commands: [string, string][] = [
  ["JSON body, bash", `${header}  --data-raw $'${jsonBody().replace(/\\/g, "\\\\").replace(/'/g, "\\'")}' \\\n  --compressed`],
  ["form body, bash", `curl 'https://auth.example.com/token' -H 'content-type: application/x-www-form-urlencoded' --data-raw '${formBody()}'`],
  ["JSON body, cmd", `curl ^"https://api.example.com/v1/items^" ^\n  -H ^"content-type: application/json^" ^\n  --data-raw ^"${jsonBody(SIZE * 0.62).replace(/\\/g, "\\\\").replace(/"/g, '\\"').replace(/[{}[\]"&<>|^]/g, "^$&")}^" ^\n  --compressed`],
];

test("parseCurl of a 100 KiB command", () => {
  for (const [name, command] of commands) {
    const parsed = parseCurl(command);
    if (!parsed.ok || parsed.body.content.length < SIZE * 0.6) throw new Error(`${name}: the command did not parse as meant`);
    for (let i = 0; i < 20; i++) parseCurl(command);
    const ours = median(timeEach(60, () => parseCurl(command)));
    const asJson = JSON.stringify(command);
    const anchor = median(timeEach(60, () => JSON.parse(asJson)));
    const kib = (new TextEncoder().encode(command).length / 1024).toFixed(0);
    console.log(
      `parseCurl (${name}, ${kib} KiB): ours/anchor = ${(ours / anchor).toFixed(2)} (ours ${ours.toFixed(3)} ms, goal < 5 ms; anchor JSON.parse of the same text ${anchor.toFixed(3)} ms)`,
    );
  }
});

// The import's dry run and real run on a generated 10 MiB collection, against
// JSON.parse of the same text in the same run.
//   cd ui && npx vitest run --config vitest.bench.config.ts import
import { test } from "vitest";
import { importLocally } from "../../ui/src/features/import";
import { bigCollection } from "./import-collection";

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)]!;
}

function report(name: string, ours: number, anchor: number, unit: string, anchorName: string) {
  console.log(`${name}: ours/anchor = ${(ours / anchor).toFixed(3)} (ours ${ours.toFixed(1)} ${unit}, anchor ${anchorName} ${anchor.toFixed(1)} ${unit})`);
}

test("importLocally on a 10 MiB collection against JSON.parse", () => {
  const text = bigCollection();
  const check = importLocally("guest", text, false);
  console.log(`collection: ${text.length} characters, ${check.counts.requests} requests, ${check.counts.folders} folders, ${check.counts.variables} variables, ${check.failures.length} failures`);
  const parse: number[] = [];
  const dry: number[] = [];
  const real: number[] = [];
  // Alternate the three so a busy moment of the machine falls on all of them.
  for (let i = 0; i < 9; i++) {
    let t = performance.now();
    JSON.parse(text);
    parse.push(performance.now() - t);
    t = performance.now();
    importLocally("guest", text, true);
    dry.push(performance.now() - t);
    t = performance.now();
    importLocally("guest", text, false);
    real.push(performance.now() - t);
  }
  report("import dry run 10 MiB", median(dry), median(parse), "ms", "JSON.parse");
  report("import 10 MiB", median(real), median(parse), "ms", "JSON.parse");
});

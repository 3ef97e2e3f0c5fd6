// Benchmarks of the interface core. Each prints "name: ours/anchor = ratio"
// against an anchor measured in the same run, plus the absolute figures.
//   cd ui && npx vitest run --config vitest.bench.config.ts
import { test } from "vitest";
import { createStore, prepareRequest, type Draft, type RequestDocument, type State, type Variable } from "../../ui/src/core";
import { collection, environment, request, tabOf, variable } from "../../ui/src/core/testing";

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)]!;
}

function timeEach(runs: number, body: (i: number) => void): number[] {
  const out: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    body(i);
    out.push(performance.now() - t);
  }
  return out;
}

function report(name: string, ours: number, anchor: number, unit: string, anchorName: string) {
  const ratio = ours / anchor;
  console.log(`${name}: ours/anchor = ${ratio.toFixed(4)} (ours ${ours.toFixed(4)} ${unit}, anchor ${anchorName} ${anchor.toFixed(4)} ${unit})`);
}

test("patch-draft on a 10,000-request workspace", () => {
  const requests: RequestDocument[] = Array.from({ length: 10_000 }, (_, i) =>
    request(`req_${i}`, {
      collectionId: `col_${i % 20}`,
      headers: [{ key: "Accept", value: "application/json", enabled: true }],
      body: { mode: "json", content: `{"n":${i}}` },
    }),
  );
  const store = createStore({ save: () => Promise.resolve(), freeze: false });
  store.dispatch({ type: "guest-enter", samplesSeeded: true });
  store.dispatch({
    type: "hydrate",
    catalog: { collections: Array.from({ length: 20 }, (_, i) => collection(`col_${i}`)), folders: [], requests, environments: [], history: [] },
  });
  for (let i = 0; i < 12; i++) store.dispatch({ type: "open-tab", tab: tabOf(requests[i]!) });
  const tabId = store.getState().activeTabId!;
  // Selectors like those of a real window: tree rows, tab titles, editor fields.
  const selectors: ((s: State) => unknown)[] = [
    ...Array.from({ length: 300 }, (_, i) => (s: State) => s.requests[i]),
    ...Array.from({ length: 12 }, (_, i) => (s: State) => s.tabs[i]?.name),
    (s: State) => s.tabs.find((t) => t.id === s.activeTabId)?.draft.url,
    (s: State) => s.tabs.find((t) => t.id === s.activeTabId)?.draft.headers,
  ];
  const last = selectors.map((sel) => sel(store.getState()));
  let notified = 0;
  store.subscribe(() => {
    const s = store.getState();
    selectors.forEach((sel, i) => {
      const v = sel(s);
      if (!Object.is(v, last[i])) {
        last[i] = v;
        notified += 1;
      }
    });
  });
  let url = "http://h/";
  const warm = () => store.dispatch({ type: "patch-draft", tabId, patch: { url: (url += "x") } });
  for (let i = 0; i < 200; i++) warm();
  const ours = median(timeEach(1000, warm));
  // Anchor: one structured copy of the workspace lists, what a store that
  // copies the whole state per keystroke would pay at least.
  const s = store.getState();
  const anchor = median(timeEach(15, () => structuredClone({ requests: s.requests, tabs: s.tabs })));
  report("patch-draft (10,000 requests, median per keystroke)", ours, anchor, "ms", "structuredClone of the workspace");
  console.log(`patch-draft: median ${ours.toFixed(4)} ms against a goal of 1 ms; ${notified} selector changes seen`);
});

test("prepareRequest with 50 headers and nested variables", () => {
  const vars: Variable[] = [
    variable("base", "{{scheme}}://{{host}}:{{port}}"),
    variable("scheme", "https"),
    variable("host", "{{sub}}.example.com"),
    variable("sub", "api"),
    variable("port", "8443"),
    variable("token", "{{prefix}}-{{secret}}"),
    variable("prefix", "tok"),
    variable("secret", "s3cr3t", { secret: true }),
    ...Array.from({ length: 40 }, (_, i) => variable(`h${i}`, `{{v${i}}}`)),
    ...Array.from({ length: 40 }, (_, i) => variable(`v${i}`, `value-${i}-{{sub}}`)),
  ];
  const env = environment("e", vars);
  const draft: Draft = {
    name: "Bench",
    method: "POST",
    url: "{{base}}/v1/items/{{sub}}",
    params: Array.from({ length: 10 }, (_, i) => ({ key: `q${i}`, value: `{{v${i}}}`, enabled: true })),
    headers: Array.from({ length: 50 }, (_, i) => ({ key: `X-Header-${i}`, value: i < 40 ? `{{h${i}}}` : "plain", enabled: i % 10 !== 9 })),
    body: { mode: "json", content: JSON.stringify({ token: "{{token}}", items: Array.from({ length: 20 }, (_, i) => `{{v${i}}}`) }) },
    auth: { type: "bearer", token: "{{token}}", hasValue: false, secretEdit: "set", secretOriginal: null },
    collectionId: "c",
    folderId: null,
    sortKey: "a",
    formatVersion: 1,
  };
  for (let i = 0; i < 500; i++) prepareRequest(draft, env, null);
  const ours = median(timeEach(3000, () => prepareRequest(draft, env, null))) * 1000;
  const anchor = median(timeEach(3000, () => JSON.parse(JSON.stringify({ draft, env })))) * 1000;
  report("prepareRequest (50 headers, nested variables)", ours, anchor, "µs", "JSON.parse + JSON.stringify of draft and environment");
});

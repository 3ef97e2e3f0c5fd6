// A generated Postman collection of about 10 MiB for the import benchmarks:
// 2,000 requests with bodies, folders nested 16 deep, 100 variables.
const TARGET_BYTES = 10 * 1024 * 1024 - 64 * 1024;

function request(i: number, bodyBytes: number): unknown {
  const kind = i % 4;
  const url = {
    raw: `{{baseUrl}}/v1/items/${i}?page=${i % 7}&sort=name&q=term${i}`,
    host: ["{{baseUrl}}"],
    path: ["v1", "items", String(i)],
    query: [
      { key: "page", value: String(i % 7) },
      { key: "sort", value: "name", description: "Sort order" },
      { key: "q", value: `term${i}`, disabled: i % 3 === 0 },
    ],
  };
  const header = [
    { key: "Accept", value: "application/json" },
    { key: "Content-Type", value: "application/json" },
    { key: "X-Request-Id", value: `req-${i}` },
    { key: "X-Debug", value: "1", disabled: true },
  ];
  const filler = "x".repeat(Math.max(0, bodyBytes - 80));
  let body: unknown;
  if (kind === 3) {
    body = { mode: "urlencoded", urlencoded: [{ key: "name", value: `item ${i}` }, { key: "note", value: filler.slice(0, 2000) }, { key: "off", value: "1", disabled: true }] };
  } else {
    body = { mode: "raw", raw: JSON.stringify({ id: i, name: `item ${i}`, tags: ["a", "b"], filler }), options: { raw: { language: "json" } } };
  }
  const item: Record<string, unknown> = { name: `Request ${i}`, request: { method: kind === 0 ? "GET" : "POST", header, body, url }, response: [] };
  if (i % 5 === 0) (item.request as Record<string, unknown>).auth = { type: "bearer", bearer: [{ key: "token", value: `tok-${i}`, type: "string" }] };
  if (i % 50 === 0) item.event = [{ listen: "test", script: { type: "text/javascript", exec: ["pm.test('ok', () => {});"] } }];
  return item;
}

export function bigCollection(): string {
  const requests = 2000;
  const build = (bodyBytes: number) => {
    let n = 0;
    const next = () => request(n++, bodyBytes);
    // One chain of folders 16 deep with requests at every level, then wide folders.
    let chain: unknown[] = [];
    for (let depth = 16; depth >= 1; depth--) chain = [{ name: `Level ${depth}`, item: [...Array.from({ length: 10 }, next), ...chain] }];
    const wide = Array.from({ length: 40 }, (_, f) => ({ name: `Folder ${f}`, item: Array.from({ length: Math.floor((requests - 160) / 40) }, next) }));
    const variable = Array.from({ length: 100 }, (_, v) => ({ key: `var_${v}`, value: `value ${v}`, type: v % 10 === 0 ? "secret" : "string" }));
    return JSON.stringify(
      {
        info: { _postman_id: "00000000-0000-4000-8000-000000000000", name: "Generated", schema: "https://schema.getpostman.com/json/collection/v2.1.0/collection.json" },
        item: [...chain, ...wide],
        auth: { type: "apikey", apikey: [{ key: "key", value: "X-Api-Key" }, { key: "value", value: "k" }] },
        variable,
      },
      null,
      "\t",
    );
  };
  // Find the body size that brings the text just under 10 MiB.
  const base = build(100).length;
  const perRequest = Math.floor((TARGET_BYTES - base) / requests) + 100;
  return build(perRequest);
}

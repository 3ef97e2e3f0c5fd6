// The four snippet forms of one prepared request.
import { prepareSnippet, type SnippetHeader, type SnippetInput, type SnippetRequest } from "./request";
import { jsonText, pythonLiteral, pythonWireText, shellQuote } from "./quote";

export type SnippetTarget = "curl" | "fetch" | "axios" | "python";

export const SNIPPET_TARGETS: readonly { id: SnippetTarget; label: string }[] = [
  { id: "curl", label: "cURL" },
  { id: "fetch", label: "fetch" },
  { id: "axios", label: "axios" },
  { id: "python", label: "Python" },
];

type Plain = Extract<SnippetHeader, { kind: "plain" }>;
type Basic = Extract<SnippetHeader, { kind: "basic" }>;

/**
 * Headers of one name, in any case, as one: the libraries keep one value per
 * name, and a list joined with ", " is what HTTP takes several lines to mean.
 */
function mergedHeaders(headers: readonly SnippetHeader[]): SnippetHeader[] {
  const out: SnippetHeader[] = [];
  const byName = new Map<string, Plain>();
  for (const h of headers) {
    if (h.kind === "basic") {
      out.push(h);
      continue;
    }
    const seen = byName.get(h.name.toLowerCase());
    if (seen) seen.value += `, ${h.value}`;
    else {
      const copy = { ...h };
      byName.set(h.name.toLowerCase(), copy);
      out.push(copy);
    }
  }
  return out;
}

function basicOf(headers: readonly SnippetHeader[]): Basic | undefined {
  return headers.find((h): h is Basic => h.kind === "basic");
}

function plainOf(headers: readonly SnippetHeader[]): Plain[] {
  return headers.filter((h): h is Plain => h.kind === "plain");
}

// ------------------------------------------------------------------ cURL

function curl(r: SnippetRequest): string {
  // `-X HEAD` leaves curl waiting for a body that never comes.
  const first =
    r.method === "HEAD" && !r.body ? `curl --head ${shellQuote(r.url)}` : `curl -X ${r.method} ${shellQuote(r.url)}`;
  const lines = [first];
  for (const h of r.headers) {
    if (h.kind === "basic") lines.push(`-u ${shellQuote(`${h.username}:${h.password}`)}`);
    // "Name:" with nothing after it makes curl drop the header; "Name;" sends it empty.
    else if (h.value === "") lines.push(`-H ${shellQuote(`${h.name};`)}`);
    else lines.push(`-H ${shellQuote(`${h.name}: ${h.value}`)}`);
  }
  const body = r.body;
  if (body?.kind === "form") {
    for (const p of body.pairs) {
      // curl encodes only what follows the name, and reads a file after "@";
      // an empty name would drop the "=".
      if (p.key === "") lines.push(`--data ${shellQuote(`=${p.encodedValue}`)}`);
      else lines.push(`--data-urlencode ${shellQuote(`${p.encodedKey}=${p.value}`)}`);
    }
  } else if (body) {
    // Text that starts with "@" would be read as a file name.
    const flag = body.content.startsWith("@") ? "--data-raw" : "--data";
    lines.push(`${flag} ${shellQuote(body.content)}`);
  }
  return lines.join(" \\\n  ");
}

// ------------------------------------------------------------------ JavaScript

function jsHeaders(headers: readonly SnippetHeader[]): string {
  const pairs = headers.map((h) =>
    h.kind === "basic"
      ? `"Authorization": "Basic " + btoa(${jsonText(`${h.username}:${h.password}`)})`
      : `${jsonText(h.name)}: ${jsonText(h.value)}`,
  );
  return `{ ${pairs.join(", ")} }`;
}

function members(list: readonly string[]): string {
  return list.map((m) => `  ${m}`).join(",\n");
}

function fetchSnippet(r: SnippetRequest): string {
  const list = [`method: ${jsonText(r.method)}`];
  const headers = mergedHeaders(r.headers);
  if (headers.length > 0) list.push(`headers: ${jsHeaders(headers)}`);
  if (r.body)
    list.push(
      `body: ${r.body.kind === "json" ? `JSON.stringify(${jsonText(r.body.value)})` : jsonText(r.body.content)}`,
    );
  return `await fetch(${jsonText(r.url)}, {\n${members(list)}\n});`;
}

function axiosSnippet(r: SnippetRequest): string {
  const list = [`method: ${jsonText(r.method.toLowerCase())}`, `url: ${jsonText(r.url)}`];
  const headers = plainOf(mergedHeaders(r.headers));
  if (headers.length > 0) list.push(`headers: ${jsHeaders(headers)}`);
  const basic = basicOf(r.headers);
  if (basic) list.push(`auth: { username: ${jsonText(basic.username)}, password: ${jsonText(basic.password)} }`);
  if (r.body) {
    list.push(`data: ${r.body.kind === "json" ? jsonText(r.body.value) : jsonText(r.body.content)}`);
    // axios parses and rewrites a text body sent as JSON, and quotes one that does not parse.
    const type = headers.find((h) => h.name.toLowerCase() === "content-type");
    if (r.body.kind !== "json" && type?.value.toLowerCase().includes("application/json"))
      list.push("transformRequest: (data) => data");
  }
  return `await axios({\n${members(list)}\n});`;
}

// ------------------------------------------------------------------ Python

function pythonSnippet(r: SnippetRequest): string {
  const args = [jsonText(r.method), jsonText(r.url)];
  const merged = mergedHeaders(r.headers);
  const headers = plainOf(merged);
  if (headers.length > 0)
    args.push(`headers={${headers.map((h) => `${jsonText(h.name)}: ${pythonWireText(h.value)}`).join(", ")}}`);
  const basic = basicOf(merged);
  if (basic) args.push(`auth=(${pythonWireText(basic.username)}, ${pythonWireText(basic.password)})`);
  if (r.body?.kind === "json") args.push(`json=${pythonLiteral(r.body.value)}`);
  else if (r.body) args.push(`data=${pythonWireText(r.body.content)}`);
  return `import requests\n\nrequests.request(\n${args.map((a) => `    ${a}`).join(",\n")}\n)`;
}

const WRITERS: Record<SnippetTarget, (r: SnippetRequest) => string> = {
  curl,
  fetch: fetchSnippet,
  axios: axiosSnippet,
  python: pythonSnippet,
};

export function buildSnippet(target: SnippetTarget, input: SnippetInput): string {
  return WRITERS[target](prepareSnippet(input));
}

/** Every target at once, over one preparation. */
export function buildSnippets(input: SnippetInput): Record<SnippetTarget, string> {
  const r = prepareSnippet(input);
  return { curl: curl(r), fetch: fetchSnippet(r), axios: axiosSnippet(r), python: pythonSnippet(r) };
}

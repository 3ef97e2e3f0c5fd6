// Turns one cURL command line into the pieces of a request draft. Pure text
// processing: never reads files, never throws.

export interface CurlRow {
  key: string;
  value: string;
  enabled: true;
}

export type CurlBodyMode = "none" | "json" | "form" | "urlencoded" | "raw";

export type CurlAuth =
  | { type: "none" }
  | { type: "basic"; username: string; password: string; hasValue: true; secretEdit: "set" }
  | { type: "bearer"; token: string; hasValue: true; secretEdit: "set" };

export type CurlParse =
  | { ok: false; message: string }
  | {
      ok: true;
      method: string;
      url: string;
      params: CurlRow[];
      headers: CurlRow[];
      body: { mode: CurlBodyMode; content: string };
      auth: CurlAuth;
      ignored: string[];
      warnings: string[];
    };

export const parseFailed = "This cURL command could not be parsed.";
export const noUrl = "This cURL command has no URL.";
const fileReadWarning = "file reads are not imported";

/** True when the text's first word is curl or curl.exe (quotes around it allowed). */
export function looksLikeCurlCommand(text: string): boolean {
  const trimmed = text.trim();
  if (trimmed === "") return false;
  let word = trimmed.split(/\s+/, 1)[0] ?? "";
  if (word.startsWith("'") || word.startsWith('"')) word = word.slice(1);
  if (word.endsWith("'") || word.endsWith('"')) word = word.slice(0, -1);
  const lower = word.toLowerCase();
  return lower === "curl" || lower === "curl.exe";
}

/** The URL field's test: the text starts with "curl" and a white-space character. */
export function isCurlInUrlField(text: string): boolean {
  return /^curl\s/i.test(text.trim());
}

/** Splits a command into words the way a POSIX shell would; null on an unclosed quote. */
export function tokenize(command: string): string[] | null {
  const text = command.replace(/\\\r?\n/g, "").trim();
  const words: string[] = [];
  let quote: "'" | '"' | null = null;
  let escaped = false;
  let quoted = false;
  let word = "";
  const end = () => {
    if (word !== "" || quoted) words.push(word);
    word = "";
    quoted = false;
  };
  for (let i = 0; i < text.length; i++) {
    const c = text[i] as string;
    if (escaped) {
      word += c;
      escaped = false;
    } else if (quote === "'") {
      if (c === "'") quote = null;
      else word += c;
    } else if (quote === '"') {
      if (c === "\\") {
        const next = text[i + 1];
        if (next === '"' || next === "\\" || next === "$" || next === "`" || next === "\n") escaped = true;
        else word += c;
      } else if (c === '"') quote = null;
      else word += c;
    } else if (c === "\\") {
      escaped = true;
    } else if (c === "'" || c === '"') {
      quote = c;
      quoted = true;
    } else if (c === " " || c === "\t" || c === "\n" || c === "\r") {
      end();
    } else {
      word += c;
    }
  }
  if (quote !== null) return null;
  end();
  return words;
}

const methodOptions = new Set(["-X", "--request"]);
const headerOptions = new Set(["-H", "--header"]);
const dataOptions = new Set(["-d", "--data", "--data-ascii"]);
const rawDataOptions = new Set(["--data-raw", "--data-binary"]);
const userOptions = new Set(["-u", "--user"]);
const userAgentOptions = new Set(["-A", "--user-agent"]);
const refererOptions = new Set(["-e", "--referer"]);
const cookieOptions = new Set(["-b", "--cookie"]);
const getFlags = new Set(["-G", "--get"]);
const headFlags = new Set(["-I", "--head"]);
const reportedFlags = new Set(["-k", "--insecure", "-L", "--location", "--location-trusted"]);
const silentFlags = new Set([
  "-s", "--silent", "-S", "--show-error", "-v", "--verbose", "-g", "--globoff", "-i", "--include",
  "-N", "--no-buffer", "--compressed", "-f", "--fail", "-4", "-6", "--http1.0", "--http1.1", "--http2",
  "--http2-prior-knowledge", "-n", "--netrc", "--path-as-is",
]);
const reportedWithValue = new Set([
  "-x", "--proxy", "--resolve", "--connect-to", "--unix-socket", "--abstract-unix-socket", "-o", "--output",
  "--output-dir", "-c", "--cookie-jar", "--cacert", "--cert", "--key", "--capath", "--interface", "--proxy-user",
  "-U", "--proxy-cacert", "--proxy-cert", "--proxy-key", "--proxy-header", "--connect-timeout", "-m", "--max-time",
  "--retry", "--retry-delay", "--max-redirs", "--noproxy", "--dns-interface", "--dns-servers", "--socks5",
  "--socks5-hostname", "--pinnedpubkey", "--ciphers",
]);
const valueOptions = new Set([
  ...methodOptions, ...headerOptions, ...dataOptions, ...rawDataOptions, "--data-urlencode", "--json",
  ...userOptions, "--url", ...userAgentOptions, ...refererOptions, ...cookieOptions, ...reportedWithValue,
]);
const gluedShort = new Set(["-X", "-H", "-d", "-u", "-A", "-e", "-b", "-x", "-o", "-c", "-U", "-m"]);
const noValueOptions = new Set([...getFlags, ...headFlags, ...reportedFlags, ...silentFlags]);

function splitOption(word: string): { name: string; value: string | null } {
  if (word.startsWith("--")) {
    const eq = word.indexOf("=");
    if (eq >= 0) return { name: word.slice(0, eq), value: word.slice(eq + 1) };
    return { name: word, value: null };
  }
  if (word.startsWith("-") && word.length > 2 && gluedShort.has(word.slice(0, 2))) {
    return { name: word.slice(0, 2), value: word.slice(2) };
  }
  return { name: word, value: null };
}

/** Percent-encoding of --data-urlencode: UTF-8 bytes, unreserved marks kept. */
export function curlPercentEncode(text: string): string {
  let out = "";
  for (const byte of new TextEncoder().encode(text)) {
    const c = String.fromCharCode(byte);
    if (/[A-Za-z0-9\-_.!~*'()]/.test(c)) out += c;
    else out += "%" + byte.toString(16).toUpperCase().padStart(2, "0");
  }
  return out;
}

function splitQuery(text: string): CurlRow[] {
  const rows: CurlRow[] = [];
  for (const piece of text.split("&")) {
    if (piece === "") continue;
    const eq = piece.indexOf("=");
    rows.push(
      eq >= 0
        ? { key: piece.slice(0, eq), value: piece.slice(eq + 1), enabled: true }
        : { key: piece, value: "", enabled: true },
    );
  }
  return rows;
}

function splitAt(text: string, sep: string): [string, string] | null {
  const i = text.indexOf(sep);
  return i < 0 ? null : [text.slice(0, i), text.slice(i + 1)];
}

/** Strict standard base64 to a string of one character per byte; null when invalid. */
function decodeBase64Latin1(text: string): string | null {
  if (text.length % 4 !== 0 || !/^[A-Za-z0-9+/]*={0,2}$/.test(text)) return null;
  try {
    return atob(text);
  } catch {
    return null;
  }
}

function contentTypeOf(headers: CurlRow[]): string {
  const h = headers.find((row) => row.key.toLowerCase() === "content-type");
  if (!h) return "";
  return (h.value.split(";", 1)[0] ?? "").trim().toLowerCase();
}

export function parseCurl(command: string): CurlParse {
  const words = tokenize(command);
  if (!words || words.length === 0) return { ok: false, message: parseFailed };
  const first = (words[0] as string).toLowerCase();
  if (first !== "curl" && first !== "curl.exe") return { ok: false, message: parseFailed };

  let method: string | null = null;
  let headers: CurlRow[] = [];
  const pieces: string[] = [];
  const urls: string[] = [];
  const ignored: string[] = [];
  const warnings: string[] = [];
  let auth: CurlAuth = { type: "none" };
  let getMark = false;
  let headMark = false;
  let fileMark = false;
  let joinMark = false;
  let jsonMark = false;

  for (let i = 1; i < words.length; i++) {
    const word = words[i] as string;
    const { name, value: attached } = splitOption(word);
    if (attached === null && noValueOptions.has(name)) {
      if (getFlags.has(name)) getMark = true;
      else if (headFlags.has(name)) headMark = true;
      else if (reportedFlags.has(name)) ignored.push(name);
      continue;
    }
    if (valueOptions.has(name)) {
      let value: string;
      if (attached !== null) value = attached;
      else if (i + 1 < words.length) value = words[++i] as string;
      else break;
      if (reportedWithValue.has(name)) {
        ignored.push(name);
      } else if (methodOptions.has(name)) {
        method = value;
      } else if (headerOptions.has(name)) {
        const kv = splitAt(value, ":");
        headers.push(
          kv
            ? { key: kv[0].trim(), value: kv[1].trim(), enabled: true }
            : { key: value.trim(), value: "", enabled: true },
        );
      } else if (dataOptions.has(name) || rawDataOptions.has(name) || name === "--data-urlencode" || name === "--json") {
        if (rawDataOptions.has(name) || name === "--json") joinMark = true;
        if (name === "--json") jsonMark = true;
        if (value.startsWith("@") && !value.startsWith("@@")) {
          if (!warnings.includes(fileReadWarning)) warnings.push(fileReadWarning);
          fileMark = true;
          continue;
        }
        if (value.startsWith("@@")) value = value.slice(1);
        if (name === "--data-urlencode") {
          const kv = splitAt(value, "=");
          value = kv ? kv[0] + "=" + curlPercentEncode(kv[1]) : curlPercentEncode(value);
        }
        pieces.push(value);
      } else if (userOptions.has(name)) {
        const kv = splitAt(value, ":");
        auth = {
          type: "basic",
          username: kv ? kv[0] : value,
          password: kv ? kv[1] : "",
          hasValue: true,
          secretEdit: "set",
        };
      } else if (name === "--url") {
        urls.push(value);
      } else if (userAgentOptions.has(name)) {
        headers.push({ key: "User-Agent", value, enabled: true });
      } else if (refererOptions.has(name)) {
        headers.push({ key: "Referer", value, enabled: true });
      } else if (cookieOptions.has(name)) {
        if (value.includes("=")) headers.push({ key: "Cookie", value, enabled: true });
        else ignored.push(name);
      }
      continue;
    }
    if (word.startsWith("-")) continue;
    urls.push(word);
  }

  if (urls.length === 0) return { ok: false, message: noUrl };

  let url = urls[0] as string;
  const hash = url.indexOf("#");
  if (hash >= 0) url = url.slice(0, hash);
  let params: CurlRow[] = [];
  const q = url.indexOf("?");
  if (q >= 0) {
    params = splitQuery(url.slice(q + 1));
    url = url.slice(0, q);
  }

  let content = "";
  let hasBody = false;
  if (pieces.length > 0 && !fileMark) {
    const joined = pieces.join(joinMark ? "" : "&");
    if (getMark) params = params.concat(splitQuery(joined));
    else {
      content = joined;
      hasBody = true;
    }
  }

  let mode: CurlBodyMode = "none";
  if (hasBody) {
    const type = contentTypeOf(headers);
    if (jsonMark || type === "application/json" || type === "text/json" || type.endsWith("+json")) mode = "json";
    else if (type === "application/x-www-form-urlencoded") mode = "urlencoded";
    else if (type.startsWith("multipart/form-data")) mode = "form";
    else mode = joinMark ? "raw" : "urlencoded";
  }

  if (jsonMark) {
    if (!headers.some((h) => h.key.toLowerCase() === "content-type"))
      headers.push({ key: "Content-Type", value: "application/json", enabled: true });
    if (!headers.some((h) => h.key.toLowerCase() === "accept"))
      headers.push({ key: "Accept", value: "application/json", enabled: true });
  }

  const finalMethod = (method ?? (headMark ? "HEAD" : mode === "none" ? "GET" : "POST")).toUpperCase();

  const kept: CurlRow[] = [];
  for (const h of headers) {
    if (h.key.toLowerCase() !== "authorization") {
      kept.push(h);
      continue;
    }
    if (auth.type !== "none") continue;
    const lower = h.value.toLowerCase();
    if (lower.startsWith("bearer ")) {
      auth = { type: "bearer", token: h.value.slice(7).trim(), hasValue: true, secretEdit: "set" };
    } else if (lower.startsWith("basic ")) {
      const rest = h.value.slice(6).trim();
      const decoded = decodeBase64Latin1(rest);
      const kv = decoded === null ? null : splitAt(decoded, ":");
      auth = kv
        ? { type: "basic", username: kv[0], password: kv[1], hasValue: true, secretEdit: "set" }
        : { type: "basic", username: "", password: rest, hasValue: true, secretEdit: "set" };
    } else {
      kept.push(h);
    }
  }
  headers = kept;

  return {
    ok: true,
    method: finalMethod,
    url,
    params,
    headers,
    body: { mode, content: hasBody ? content : "" },
    auth,
    ignored,
    warnings,
  };
}

// Turns one cURL command line into the pieces of a request draft that sends
// what curl would send. Pure text processing: never reads files, never throws.
import { longOption, shortOption, type CurlOption } from "./options";
import { splitCommand, type Shell } from "./shell";

export { looksLikeCurlCommand, isCurlInUrlField } from "./detect";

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
      /** Without its query, unless the query would not be written back byte for byte from rows. */
      url: string;
      params: CurlRow[];
      headers: CurlRow[];
      body: { mode: CurlBodyMode; content: string };
      auth: CurlAuth;
      /** Dropped options worth telling, as written, in order met (repeats kept). */
      ignored: string[];
      /** One reason per thing curl would send that is not imported. */
      warnings: string[];
      /** The options (among `ignored`) that change what curl sends, once each. */
      unsupported: string[];
      /** The text after the first command, or after --next; "" when none. */
      trailing: string;
      /** The shell whose quoting the text was read with. */
      shell: Shell;
    };

export const parseFailed = "This cURL command could not be parsed.";
export const noUrl = "This cURL command has no URL.";
export const fileReadWarning = "file reads are not imported";
export const trailingWarning = "commands after the first are not imported";
export const extraUrlWarning = "only the first URL is imported";
export const notImported = (option: string) => `${option} is not imported`;

const FORM_TYPE = "application/x-www-form-urlencoded";

/** The words of the first command, read with the quoting of the shell it was copied for; null on an unclosed quote. */
export function tokenize(command: string): string[] | null {
  return splitCommand(command)?.words ?? null;
}

/** curl's encoding for --data-urlencode and --url-query: unreserved bytes kept, space as "+". */
export function curlPercentEncode(text: string): string {
  let out = "";
  for (const byte of new TextEncoder().encode(text)) {
    const c = String.fromCharCode(byte);
    if (/[A-Za-z0-9\-_.~]/.test(c)) out += c;
    else if (c === " ") out += "+";
    else out += "%" + byte.toString(16).toUpperCase().padStart(2, "0");
  }
  return out;
}

/**
 * A --data-urlencode value as curl sends it: "name=content" and "=content"
 * encode the content, "content" all of it; null for "@file" and "name@file".
 */
function urlencodeArgument(value: string): string | null {
  const at = value.search(/[=@]/);
  if (at < 0) return curlPercentEncode(value);
  if (value[at] === "@") return null;
  const name = value.slice(0, at);
  const content = curlPercentEncode(value.slice(at + 1));
  return name === "" ? content : `${name}=${content}`;
}

function percentDecode(text: string): string | null {
  try {
    return decodeURIComponent(text);
  } catch {
    return null;
  }
}

/**
 * Whether decoding a part and encoding it again gives the same text, for an
 * encoding that keeps the characters of `keep`, writes the rest as upper-case
 * %XX of their UTF-8 bytes and (`plus`) a space as "+". Checked without
 * building the text again: a 100 KiB body is pasted in one go.
 */
function reencodes(part: string, alphabet: RegExp, keep: RegExp, seen: Map<string, boolean>): boolean {
  return alphabet.test(part) && escapesReencode(part, keep, seen);
}

/** Whether every run of %XX escapes in the text stands for characters the encoding escapes. */
function escapesReencode(part: string, keep: RegExp, seen: Map<string, boolean>): boolean {
  if (!part.includes("%")) return true;
  for (const m of part.matchAll(/(?:%[0-9A-F]{2})+/g)) {
    let ok = seen.get(m[0]);
    if (ok === undefined) {
      const decoded = percentDecode(m[0]);
      // An escape of a kept character would come back unescaped.
      ok = decoded !== null && !keep.test(decoded);
      seen.set(m[0], ok);
    }
    if (!ok) return false;
  }
  return true;
}

// buildUrl's component encoding (encodeURIComponent's kept set).
const QUERY_ALPHABET = /^(?:[A-Za-z0-9\-_.!~*'()]|%[0-9A-F]{2})*$/;
const QUERY_KEEP = /[A-Za-z0-9\-_.!~*'()]/;
// The form encoding of bodies: braces kept, a space as "+".
const FORM_KEEP = /[A-Za-z0-9\-_.~{} ]/;

/** Query rows that buildUrl writes back as exactly this text; null when no such rows exist. */
function queryRows(query: string): CurlRow[] | null {
  if (query === "") return null;
  const rows: CurlRow[] = [];
  const seen = new Map<string, boolean>();
  for (const piece of query.split("&")) {
    const eq = piece.indexOf("=");
    if (eq <= 0) return null;
    const rawKey = piece.slice(0, eq);
    const rawValue = piece.slice(eq + 1);
    if (!reencodes(rawKey, QUERY_ALPHABET, QUERY_KEEP, seen) || !reencodes(rawValue, QUERY_ALPHABET, QUERY_KEEP, seen))
      return null;
    rows.push({ key: percentDecode(rawKey) as string, value: percentDecode(rawValue) as string, enabled: true });
  }
  return rows;
}

// Whole form text in that encoding: "key=value" pieces joined with "&".
const FORM_PART = "(?:[A-Za-z0-9\\-_.~{}+]|%[0-9A-F]{2})*";
const FORM_TEXT = new RegExp(`^${FORM_PART}=${FORM_PART}(?:&${FORM_PART}=${FORM_PART})*$`);

/** Whether form rows split from the text encode back to the same text. */
export function formRoundTrips(text: string): boolean {
  if (text === "") return true;
  if (!FORM_TEXT.test(text)) return false;
  return escapesReencode(text, FORM_KEEP, new Map());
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

const isKey = (row: CurlRow, lower: string) => row.key.toLowerCase() === lower;

function contentTypeOf(headers: CurlRow[]): string | null {
  const h = headers.find((row) => isKey(row, "content-type"));
  if (!h) return null;
  return (h.value.split(";", 1)[0] ?? "").trim().toLowerCase();
}

function isJsonType(type: string): boolean {
  return type === "application/json" || type === "text/json" || type.endsWith("+json");
}

const row = (key: string, value: string): CurlRow => ({ key, value, enabled: true });

type Credential = { kind: "user"; value: string } | { kind: "bearer"; value: string };

export function parseCurl(command: string): CurlParse {
  const split = splitCommand(command);
  if (!split || split.words.length === 0) return { ok: false, message: parseFailed };
  const words = split.words[0] === "$" ? split.words.slice(1) : split.words;
  const first = (words[0] ?? "").toLowerCase();
  if (first !== "curl" && first !== "curl.exe") return { ok: false, message: parseFailed };

  let method: string | null = null;
  let defaultMethod: string | null = null;
  const headers: CurlRow[] = [];
  const pieces: { text: string; json: boolean }[] = [];
  const urlQueries: string[] = [];
  const urls: string[] = [];
  const doubtfulUrls: string[] = [];
  const cookies: string[] = [];
  let cookieAt = -1;
  const ignored: string[] = [];
  const unsupported: string[] = [];
  let credential: Credential | null = null;
  let authScheme = "basic";
  let getMark = false;
  let headMark = false;
  let fileMark = false;
  let jsonMark = false;
  let contentTypeRemoved = false;
  let fileReads = false;
  let trailing = split.trailing;

  const report = (name: string) => ignored.push(name);
  const notSent = (name: string) => {
    ignored.push(name);
    if (!unsupported.includes(name)) unsupported.push(name);
  };

  const header = (value: string, spelled: string) => {
    // "@file" reads headers from a file.
    if (value.startsWith("@")) {
      fileReads = true;
      return;
    }
    const kv = splitAt(value, ":");
    if (kv) {
      const key = kv[0].trim();
      const v = kv[1].trim();
      if (key === "") return;
      // "Name:" is curl's way to remove a header it would add itself.
      if (v === "") {
        if (key.toLowerCase() === "content-type") contentTypeRemoved = true;
        notSent(`${spelled} "${key}:"`);
        return;
      }
      headers.push(row(key, v));
      return;
    }
    // "Name;" sends the header with an empty value; a bare name sends nothing.
    const empty = /^([^;]+);\s*$/.exec(value);
    if (empty) headers.push(row((empty[1] as string).trim(), ""));
  };

  const apply = (o: CurlOption, spelled: string, value: string): boolean => {
    switch (o.kind) {
      case "method":
        method = value;
        break;
      case "header":
        header(value, spelled);
        break;
      case "data":
      case "json":
        if (o.kind === "json") jsonMark = true;
        if (value.startsWith("@")) {
          fileMark = true;
          fileReads = true;
        } else pieces.push({ text: value, json: o.kind === "json" });
        break;
      case "data-raw":
        pieces.push({ text: value, json: false });
        break;
      case "data-urlencode": {
        const piece = urlencodeArgument(value);
        if (piece === null) {
          fileMark = true;
          fileReads = true;
        } else pieces.push({ text: piece, json: false });
        break;
      }
      case "url-query": {
        const piece = value.startsWith("+") ? value.slice(1) : urlencodeArgument(value);
        if (piece === null) fileReads = true;
        else urlQueries.push(piece);
        break;
      }
      case "user":
        credential = { kind: "user", value };
        break;
      case "bearer":
        credential = { kind: "bearer", value };
        break;
      case "basic":
        authScheme = "basic";
        break;
      case "url":
        urls.push(value);
        break;
      case "user-agent":
        if (value === "") notSent(`${spelled} ""`);
        else headers.push(row("User-Agent", value));
        break;
      case "referer": {
        const referer = value.replace(/;auto$/, "");
        if (referer !== "") headers.push(row("Referer", referer));
        break;
      }
      case "cookie":
        if (value.includes("=")) {
          if (cookieAt < 0) cookieAt = headers.length;
          cookies.push(value);
        } else notSent(spelled);
        break;
      case "range":
        headers.push(row("Range", `bytes=${value}`));
        break;
      case "unsupported":
        notSent(spelled);
        if (o.method) defaultMethod = o.method;
        if (["digest", "ntlm", "ntlm-wb", "negotiate", "anyauth", "aws-sigv4"].includes(o.long)) authScheme = o.long;
        break;
      case "reported":
        report(spelled);
        break;
      case "get":
        getMark = true;
        break;
      case "head":
        headMark = true;
        break;
      case "next":
        return false;
      case "silent":
        break;
    }
    return true;
  };

  let doubtful = false;
  walk: for (let i = 1; i < words.length; i++) {
    const word = words[i] as string;
    const afterUnknown = doubtful;
    doubtful = false;
    if (word.startsWith("--") && word.length > 2) {
      const eq = word.indexOf("=");
      const name = eq >= 0 ? word.slice(2, eq) : word.slice(2);
      const spelled = eq >= 0 ? word.slice(0, eq) : word;
      const o = longOption(name);
      if (!o) {
        // An unknown option: whether the next word is its value cannot be
        // told, so that word is a URL only when nothing better turns up.
        report(spelled);
        doubtful = eq < 0;
        continue;
      }
      if (!o.value) {
        if (!apply(o, spelled, "")) {
          trailing = [words.slice(i + 1).join(" "), trailing].filter((t) => t !== "").join("\n");
          break walk;
        }
        continue;
      }
      let value: string;
      if (eq >= 0) value = word.slice(eq + 1);
      else if (i + 1 < words.length) value = words[++i] as string;
      else break;
      apply(o, spelled, value);
      continue;
    }
    if (word.startsWith("-") && word.length > 1 && word !== "--") {
      // A cluster of short options: flags until one that takes a value,
      // which takes the rest of the word or else the next word.
      for (let k = 1; k < word.length; k++) {
        const letter = word[k] as string;
        const o = shortOption(letter);
        const spelled = `-${letter}`;
        if (!o) {
          report(spelled);
          if (k === word.length - 1 && word.length === 2) doubtful = true;
          continue;
        }
        if (!o.value) {
          if (!apply(o, spelled, "")) {
            trailing = [words.slice(i + 1).join(" "), trailing].filter((t) => t !== "").join("\n");
            break walk;
          }
          continue;
        }
        let value: string;
        if (k + 1 < word.length) value = word.slice(k + 1);
        else if (i + 1 < words.length) value = words[++i] as string;
        else break walk;
        apply(o, spelled, value);
        break;
      }
      continue;
    }
    if (word === "--") continue;
    (afterUnknown ? doubtfulUrls : urls).push(word);
  }

  const candidates = urls.length > 0 ? urls : doubtfulUrls;
  if (candidates.length === 0) return { ok: false, message: noUrl };

  // The URL: the fragment is never sent; the query becomes rows when they
  // write the same bytes back, else it stays in the URL as it is.
  let url = candidates[0] as string;
  const hash = url.indexOf("#");
  if (hash >= 0) url = url.slice(0, hash);
  const parts: string[] = [];
  const q = url.indexOf("?");
  if (q >= 0) {
    parts.push(url.slice(q + 1));
    url = url.slice(0, q);
  }
  parts.push(...urlQueries);
  const usedPieces = fileMark ? [] : pieces;
  let content = "";
  for (const [n, p] of usedPieces.entries()) content += n === 0 || p.json ? p.text : "&" + p.text;
  if (getMark && usedPieces.length > 0) parts.push(content);
  // "?" alone before more query text adds no "&".
  if (parts.length > 1 && parts[0] === "") parts.shift();
  let params: CurlRow[] = [];
  if (parts.length > 0) {
    const query = parts.join("&");
    const rows = queryRows(query);
    if (rows) params = rows;
    else url = `${url}?${query}`;
  }

  if (cookies.length > 0 && !headers.some((h) => isKey(h, "cookie")))
    headers.splice(cookieAt, 0, row("Cookie", cookies.join(";")));

  const hasBody = usedPieces.length > 0 && !getMark;
  let mode: CurlBodyMode = "none";
  if (hasBody) {
    const given = contentTypeOf(headers);
    const type = given ?? (jsonMark ? "application/json" : contentTypeRemoved ? "" : FORM_TYPE);
    if (jsonMark || isJsonType(type)) mode = "json";
    else if ((type === FORM_TYPE || type === "") && formRoundTrips(content)) mode = "urlencoded";
    else if (type.startsWith("multipart/form-data") && formRoundTrips(content)) mode = "form";
    else mode = "raw";
    if (given === null && !contentTypeRemoved && !jsonMark) headers.push(row("Content-Type", FORM_TYPE));
  }

  if (jsonMark) {
    if (!headers.some((h) => isKey(h, "content-type")) && !contentTypeRemoved)
      headers.push(row("Content-Type", "application/json"));
    if (!headers.some((h) => isKey(h, "accept"))) headers.push(row("Accept", "application/json"));
  }

  const finalMethod = (
    method ?? (headMark ? "HEAD" : getMark ? "GET" : (defaultMethod ?? (hasBody ? "POST" : "GET")))
  ).toUpperCase();

  // Authorization: a header of its own is what curl sends, over -u. One
  // bearer or basic header becomes the authentication; several stay headers.
  let auth: CurlAuth = { type: "none" };
  const authHeaders = headers.filter((h) => isKey(h, "authorization"));
  let kept = headers;
  if (authHeaders.length === 1) {
    const h = authHeaders[0] as CurlRow;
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
    }
    if (auth.type !== "none") kept = headers.filter((x) => x !== h);
  } else if (authHeaders.length === 0 && credential !== null) {
    const c = credential as Credential;
    if (c.kind === "bearer") auth = { type: "bearer", token: c.value, hasValue: true, secretEdit: "set" };
    else if (authScheme === "basic") {
      const kv = splitAt(c.value, ":");
      auth = {
        type: "basic",
        username: kv ? kv[0] : c.value,
        password: kv ? kv[1] : "",
        hasValue: true,
        secretEdit: "set",
      };
    }
  }

  const warnings: string[] = [];
  if (fileReads) warnings.push(fileReadWarning);
  for (const name of unsupported) warnings.push(notImported(name));
  if (trailing !== "") warnings.push(trailingWarning);
  if (urls.length > 1) warnings.push(extraUrlWarning);

  return {
    ok: true,
    method: finalMethod,
    url,
    params,
    headers: kept,
    body: { mode, content: hasBody ? content : "" },
    auth,
    ignored,
    warnings,
    unsupported,
    trailing,
    shell: split.shell,
  };
}

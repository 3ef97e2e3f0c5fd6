// One text in, one new collection out: a Postman collection or a single cURL
// command. Reads no state and changes none; the caller applies the documents.
import { bodyRows, cutText, isFormMode, withRows, type RequestAuth, type RequestBody } from "../../core";
import { looksLikeCurlCommand, parseCurl } from "../curl";
import { Importer } from "./importer";
import { importPostman } from "./postman";
import { ImportValidationError, NAME_LIMIT, isObject, overSizeLimit, textOf, wholeMessages, type ImportResult } from "./rules";

export function importLocally(workspaceId: string, text: string, dryRun: boolean): ImportResult {
  if (overSizeLimit(text)) throw new ImportValidationError(wholeMessages.tooLarge);
  const trimmed = (text.charCodeAt(0) === 0xfeff ? text.slice(1) : text).trim();
  if (looksLikeCurlCommand(trimmed)) return importCurlCommand(workspaceId, trimmed, dryRun);
  let doc: unknown;
  try {
    doc = JSON.parse(trimmed);
  } catch {
    throw new ImportValidationError(wholeMessages.notRecognised);
  }
  if (isObject(doc) && (Object.hasOwn(doc, "openapi") || Object.hasOwn(doc, "swagger"))) throw new ImportValidationError(wholeMessages.openApi);
  if (!isObject(doc) || !isObject(doc.info) || !Array.isArray(doc.item)) throw new ImportValidationError(wholeMessages.notRecognised);
  if (textOf(doc.info.schema).includes("/v1.")) throw new ImportValidationError(wholeMessages.v1);
  return importPostman(doc, workspaceId, dryRun);
}

/** The host (with its port) of an absolute URL, else a generic name. */
function curlRequestName(url: string): string {
  try {
    const host = new URL(url).host;
    if (host !== "") return cutText(host, NAME_LIMIT);
  } catch {
    // not an absolute URL
  }
  return "Imported request";
}

/** Reports the parser may add beside its warnings (limits it met), read when present. */
function parserReports(parsed: object): string[] {
  const reports: string[] = [];
  for (const field of ["unsupported", "limitations"]) {
    const v = (parsed as Record<string, unknown>)[field];
    if (Array.isArray(v)) for (const item of v) if (typeof item === "string" && item !== "") reports.push(item);
  }
  return reports;
}

function importCurlCommand(workspaceId: string, command: string, dryRun: boolean): ImportResult {
  const parsed = parseCurl(command);
  if (!parsed.ok) throw new ImportValidationError(parsed.message);
  const imp = new Importer(workspaceId, dryRun);
  const name = curlRequestName(parsed.url);
  for (const warning of [...parsed.warnings, ...parserReports(parsed)]) imp.fail(name, warning);
  let body: RequestBody = { mode: parsed.body.mode, content: parsed.body.content };
  if (isFormMode(body.mode)) body = withRows(body, bodyRows(body));
  const auth: RequestAuth =
    parsed.auth.type === "bearer"
      ? { type: "bearer", token: parsed.auth.token, hasValue: true, secretEdit: "set", secretOriginal: parsed.auth.token || null }
      : parsed.auth.type === "basic"
        ? { type: "basic", username: parsed.auth.username, password: parsed.auth.password, hasValue: true, secretEdit: "set", secretOriginal: parsed.auth.password || null }
        : { type: "none" };
  const added = imp.addRequest(
    {
      name,
      method: parsed.method.trim().toUpperCase(),
      url: parsed.url,
      params: parsed.params.map((r) => ({ key: r.key, value: r.value, enabled: true })),
      headers: parsed.headers.map((r) => ({ key: r.key, value: r.value, enabled: true })),
      body,
      auth,
      deprecated: false,
    },
    name,
    null,
    0,
  );
  return imp.result("curl", added ? "Imported cURL" : null);
}

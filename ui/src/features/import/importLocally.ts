// One text in, one new collection out: a Postman collection or a single cURL
// command. Reads no state and changes none; the caller applies the documents.
import { cutText, trimSpace, type RequestAuth } from "../../core";
import { curlToDraft, looksLikeCurlCommand, parseCurl } from "../curl";
import { Importer } from "./importer";
import { importPostman } from "./postman";
import {
  ImportValidationError,
  NAME_LIMIT,
  isObject,
  overSizeLimit,
  textOf,
  wholeMessages,
  type ImportResult,
} from "./rules";

export function importLocally(workspaceId: string, text: string, dryRun: boolean): ImportResult {
  if (overSizeLimit(text)) throw new ImportValidationError(wholeMessages.tooLarge);
  const trimmed = (text.charCodeAt(0) === 0xfeff ? text.slice(1) : text).trim();
  // A text that opens as JSON is no command line; the entry test would read
  // all of a large collection line by line to find that out.
  const json = trimmed.startsWith("{") || trimmed.startsWith("[");
  if (!json && looksLikeCurlCommand(trimmed)) return importCurlCommand(workspaceId, trimmed, dryRun);
  let doc: unknown;
  try {
    doc = JSON.parse(trimmed);
  } catch {
    throw new ImportValidationError(wholeMessages.notRecognised);
  }
  if (isObject(doc) && (Object.hasOwn(doc, "openapi") || Object.hasOwn(doc, "swagger")))
    throw new ImportValidationError(wholeMessages.openApi);
  if (!isObject(doc) || !isObject(doc.info) || !Array.isArray(doc.item))
    throw new ImportValidationError(wholeMessages.notRecognised);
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

function importCurlCommand(workspaceId: string, command: string, dryRun: boolean): ImportResult {
  const parsed = parseCurl(command);
  if (!parsed.ok) throw new ImportValidationError(parsed.message);
  const imp = new Importer(workspaceId, dryRun);
  const name = curlRequestName(parsed.url);
  // Each warning names something curl would send that the request lacks.
  for (const warning of parsed.warnings) imp.fail(name, warning);
  const fields = curlToDraft(parsed);
  const secret =
    fields.auth.type === "bearer" ? fields.auth.token : fields.auth.type === "basic" ? fields.auth.password : null;
  // Emptying an imported secret later goes back to it, as for Postman files.
  const auth: RequestAuth =
    fields.auth.type === "none" ? fields.auth : { ...fields.auth, secretOriginal: secret || null };
  const added = imp.addRequest(
    { ...fields, name, method: trimSpace(fields.method).toUpperCase(), auth, deprecated: false },
    name,
    null,
    0,
  );
  return imp.result("curl", added ? "Imported cURL" : null);
}

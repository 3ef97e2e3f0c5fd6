// Handing bytes to the native save-file dialog, and reading environment files.
import { trimSpace, type Variable } from "./documents";
import { callNative } from "./native";

const CHUNK = 32768;

/** Standard base64 of bytes, built from one binary string made in 32 KiB steps. */
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += CHUNK) {
    binary += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  }
  return btoa(binary);
}

/**
 * Asks the native side to save the bytes under a suggested name. Resolves
 * false when the user cancelled the dialog; a failure rejects with its
 * NativeError (callers show "The file could not be saved." when it has no text).
 */
export async function saveBlobToFile(name: string, blob: Blob | Uint8Array): Promise<boolean> {
  const bytes = blob instanceof Uint8Array ? blob : new Uint8Array(await blob.arrayBuffer());
  return (await callNative<boolean>("SaveFile", [name, bytesToBase64(bytes)])) === true;
}

export const IMPORT_LIMIT_BYTES = 10_485_760;
export const ENVIRONMENT_LIMIT = 100;
const NOT_ENVIRONMENT = "This file is not a Postman environment.";
const KEY_PATTERN = /^[A-Za-z_][A-Za-z0-9_.-]{0,127}$/;

export class ImportError extends Error {}

function textForm(v: unknown): string {
  if (v === undefined || v === null) return "";
  if (typeof v === "string") return v;
  if (typeof v === "object") return JSON.stringify(v);
  return String(v);
}

/** A Postman environment file as a name and variables; all or nothing. */
export function readEnvironmentFile(text: string): { name: string; variables: Variable[] } {
  if (new TextEncoder().encode(text).length > IMPORT_LIMIT_BYTES) throw new ImportError("Import is larger than 10 MB.");
  const trimmed = text.replace(/^\uFEFF/, "").trim();
  let doc: unknown;
  try {
    doc = JSON.parse(trimmed);
  } catch {
    throw new ImportError(NOT_ENVIRONMENT);
  }
  if (typeof doc !== "object" || doc === null || Array.isArray(doc)) throw new ImportError(NOT_ENVIRONMENT);
  const o = doc as Record<string, unknown>;
  if (["item", "info", "openapi", "swagger"].some((k) => k in o)) throw new ImportError(NOT_ENVIRONMENT);
  if (typeof o.name !== "string" || trimSpace(o.name) === "" || !Array.isArray(o.values))
    throw new ImportError(NOT_ENVIRONMENT);
  if (o.values.length > ENVIRONMENT_LIMIT) throw new ImportError("An environment can have at most 100 variables.");
  const seen = new Set<string>();
  const variables = o.values.map((raw): Variable => {
    if (typeof raw !== "object" || raw === null || Array.isArray(raw)) throw new ImportError(NOT_ENVIRONMENT);
    const v = raw as Record<string, unknown>;
    const key = typeof v.key === "string" ? trimSpace(v.key) : "";
    if (key === "" || key.toLowerCase().startsWith("__pel_") || !KEY_PATTERN.test(key))
      throw new ImportError(NOT_ENVIRONMENT);
    if (seen.has(key)) throw new ImportError("Variable keys must be unique.");
    seen.add(key);
    const value = textForm(v.value);
    const secret = typeof v.type === "string" && v.type.toLowerCase() === "secret";
    const variable: Variable = {
      key,
      value,
      enabled: typeof v.enabled === "boolean" ? v.enabled : true,
      secret,
      hasValue: value !== "",
    };
    if (secret) {
      variable.secretEdit = "set";
      // Emptying the field later goes back to the imported value instead of
      // leaving a "saved" marker over nothing.
      variable.secretOriginal = value === "" ? null : value;
    }
    return variable;
  });
  return { name: trimSpace(o.name), variables };
}

// The import's limits, its messages and the checks shared by both readers.
import {
  ErrorCode,
  cutText,
  type Collection,
  type FolderDocument,
  type RequestDocument,
  type KeyValueRow,
} from "../../core";

export const IMPORT_SIZE_LIMIT = 10_485_760;
export const REQUEST_LIMIT = 2000;
export const ITEM_LIMIT = 5000;
export const FOLDER_DEPTH_LIMIT = 16;
export const VARIABLE_LIMIT = 100;
export const NAME_LIMIT = 200;
export const URL_LIMIT = 8192;
export const ROW_LIMIT = 50;
export const KEY_LIMIT = 256;
export const VALUE_LIMIT = 8192;
export const BODY_LIMIT = 1_048_576;

/** Whole-import failures: nothing is imported. */
export const wholeMessages = {
  tooLarge: "Import is larger than 10 MB.",
  notRecognised: "This is not a Postman collection or a cURL command.",
  openApi: "The desktop app does not import OpenAPI files yet. Use a Postman collection or a cURL command.",
  v1: "Postman Collection v1 is not supported. Use v2.1.",
  tooDeep: "Folders can nest up to 16 levels.",
  tooManyVariables: "A collection can have at most 100 variables.",
  tooManyRequests: "An import can include at most 2000 requests.",
  tooManyItems: "An import can include at most 5000 items.",
  noWorkspace: "Choose a workspace before importing.",
} as const;

/** Reasons of item failures: the item is skipped (or kept without the piece named). */
export const reasons = {
  item: "This item could not be read.",
  request: "This request could not be read.",
  variable: "This variable could not be read.",
  reserved: "Names starting with __pel_ are reserved.",
  nameTooLong: "The name is too long.",
  variableKey: "Variable keys must start with a letter or underscore.",
  variableValue: "This variable value is too long.",
  variableUnique: "Variable keys must be unique.",
  method: "Use an HTTP method such as GET or POST.",
  urlTooLong: "The URL is too long.",
  bodyTooLarge: "The body is too large.",
  tooManyParams: "This request has more than 50 query parameters.",
  tooManyHeaders: "This request has more than 50 headers.",
  paramTooLong: "A query parameter is too long.",
  headerTooLong: "A header is too long.",
  secretTooLong: "The auth secret is too long.",
  authType: "This auth type is not imported.",
  bodyMode: "This body mode is not imported.",
  fileField: "file fields are not imported",
  scripts: "scripts are not imported",
} as const;

/**
 * A whole-import failure, shaped like the account service's validation
 * errors so the dialog treats both alike.
 */
export class ImportValidationError extends Error {
  readonly status: number;
  readonly code: string;
  constructor(message: string, status = 422, code: string = ErrorCode.validationError) {
    super(message);
    this.name = "ImportValidationError";
    this.status = status;
    this.code = code;
  }
}

export function noWorkspaceError(): ImportValidationError {
  return new ImportValidationError(wholeMessages.noWorkspace, 400, "workspace");
}

export interface ImportFailure {
  name: string;
  reason: string;
}

export interface ImportCounts {
  requests: number;
  folders: number;
  variables: number;
  /** names of requests with an auth secret and keys of secret variables, in order met */
  secrets: string[];
  collections: string[];
}

export interface ImportResult {
  format: "postman" | "curl";
  imported: number;
  total: number;
  failures: ImportFailure[];
  counts: ImportCounts;
  dryRun: boolean;
  collections: Collection[];
  folders: FolderDocument[];
  requests: RequestDocument[];
  environments: Collection[];
}

/** What a preview reports: the result without its documents. */
export type ImportSummary = Omit<ImportResult, "collections" | "folders" | "requests" | "environments">;

export function summaryOf(r: ImportResult): ImportSummary {
  return {
    format: r.format,
    imported: r.imported,
    total: r.total,
    failures: r.failures,
    counts: r.counts,
    dryRun: r.dryRun,
  };
}

const RESERVED_NAME = /^\s*__pel_/i;
const RESERVED_REFERENCE = /\{\{\s*__pel_/i;
const METHOD = /^[A-Z][A-Z0-9]{0,15}$/;
const VARIABLE_KEY = /^[A-Za-z_][A-Za-z0-9_.-]{0,127}$/;

export function isReservedName(name: string): boolean {
  return RESERVED_NAME.test(name);
}

/** A `{{__pel_…}}` reference anywhere in the text. */
export function holdsReservedReference(text: string): boolean {
  // Most texts hold no "{{" at all; the scan of a 1 MiB body stays cheap.
  return text.includes("{{") && RESERVED_REFERENCE.test(text);
}

export function isMethod(method: string): boolean {
  return METHOD.test(method);
}

export function isVariableKey(key: string): boolean {
  return VARIABLE_KEY.test(key);
}

/** The name rule of collections, folders and requests: the reason it is refused, or null. */
export function nameRefusal(name: string): string | null {
  if (isReservedName(name)) return reasons.reserved;
  if (name.length > NAME_LIMIT) return reasons.nameTooLong;
  return null;
}

export function failureName(name: string): string {
  const cut = cutText(name.trim(), NAME_LIMIT);
  return cut === "" ? "Item" : cut;
}

const utf8 = new TextEncoder();

/** True when the UTF-8 form of the text is over the import limit. */
export function overSizeLimit(text: string): boolean {
  // Every unit takes one to three bytes: most texts are decided by their length.
  if (text.length > IMPORT_SIZE_LIMIT) return true;
  if (text.length * 3 <= IMPORT_SIZE_LIMIT) return false;
  // The native encoder is many times quicker than counting in script.
  return utf8.encode(text).length > IMPORT_SIZE_LIMIT;
}

export function sortKeyAt(position: number): string {
  return String(position).padStart(6, "0");
}

/** The text form of any JSON value read from a collection. */
export function textOf(v: unknown): string {
  if (v === undefined || v === null) return "";
  if (typeof v === "string") return v;
  if (typeof v === "object") return JSON.stringify(v);
  return String(v);
}

export function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

/** The checks on a request's rows: the reason they are refused, or null. */
export function rowsRefusal(rows: readonly KeyValueRow[], kind: "params" | "headers"): string | null {
  if (rows.length > ROW_LIMIT) return kind === "params" ? reasons.tooManyParams : reasons.tooManyHeaders;
  for (const row of rows) {
    if (row.key.length > KEY_LIMIT || row.value.length > VALUE_LIMIT)
      return kind === "params" ? reasons.paramTooLong : reasons.headerTooLong;
    if (holdsReservedReference(row.key) || holdsReservedReference(row.value)) return reasons.reserved;
  }
  return null;
}

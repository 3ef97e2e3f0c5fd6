// What both readers build into: the growing lists of one import, the counts
// check after every item, and the checks a request must pass to be added.
import {
  randomUuid,
  type Collection,
  type FolderDocument,
  type RequestAuth,
  type RequestDocument,
  type Variable,
} from "../../core";
import {
  BODY_LIMIT,
  ITEM_LIMIT,
  REQUEST_LIMIT,
  URL_LIMIT,
  VALUE_LIMIT,
  ImportValidationError,
  failureName,
  holdsReservedReference,
  isMethod,
  reasons,
  rowsRefusal,
  sortKeyAt,
  wholeMessages,
  type ImportFailure,
  type ImportResult,
} from "./rules";

/** A request as read, before its checks. */
export type RequestParts = Pick<
  RequestDocument,
  "name" | "method" | "url" | "params" | "headers" | "body" | "auth" | "deprecated"
>;

/** The secret field of an auth record, "" when it has none. */
export function authSecret(auth: RequestAuth): string {
  switch (auth.type) {
    case "bearer":
      return auth.token ?? "";
    case "basic":
      return auth.password ?? "";
    case "apikey":
      return auth.value ?? "";
    default:
      return "";
  }
}

/** The first reason a request is refused for, or null. */
export function requestRefusal(r: RequestParts): string | null {
  if (!isMethod(r.method)) return reasons.method;
  if (r.url.length > URL_LIMIT) return reasons.urlTooLong;
  if (r.body.content.length > BODY_LIMIT) return reasons.bodyTooLarge;
  const rows = rowsRefusal(r.params, "params") ?? rowsRefusal(r.headers, "headers");
  if (rows) return rows;
  const secret = authSecret(r.auth);
  if (holdsReservedReference(secret) || holdsReservedReference(r.url) || holdsReservedReference(r.body.content))
    return reasons.reserved;
  if (secret.length > VALUE_LIMIT) return reasons.secretTooLong;
  return null;
}

export class Importer {
  readonly collectionId = `col_${randomUuid()}`;
  readonly folders: FolderDocument[] = [];
  readonly requests: RequestDocument[] = [];
  readonly failures: ImportFailure[] = [];
  readonly secrets: string[] = [];
  readonly variables: Variable[] = [];

  constructor(
    readonly workspaceId: string,
    readonly dryRun: boolean,
  ) {}

  fail(name: string, reason: string): void {
    this.failures.push({ name: failureName(name), reason });
    this.checkCounts();
  }

  checkCounts(): void {
    if (this.requests.length > REQUEST_LIMIT) throw new ImportValidationError(wholeMessages.tooManyRequests);
    const items = this.requests.length + this.folders.length + this.variables.length + this.failures.length;
    if (items > ITEM_LIMIT) throw new ImportValidationError(wholeMessages.tooManyItems);
  }

  addFolder(name: string, parentId: string | null, position: number): FolderDocument {
    const folder: FolderDocument = {
      id: `fld_${randomUuid()}`,
      collectionId: this.collectionId,
      parentId,
      name,
      sortKey: sortKeyAt(position),
    };
    this.folders.push(folder);
    this.checkCounts();
    return folder;
  }

  /** Adds the request when it passes its checks; else records why under `failName`. */
  addRequest(parts: RequestParts, failName: string, folderId: string | null, position: number): boolean {
    const refusal = requestRefusal(parts);
    if (refusal) {
      this.fail(failName, refusal);
      return false;
    }
    this.requests.push({
      id: `req_${randomUuid()}`,
      collectionId: this.collectionId,
      folderId,
      name: parts.name,
      method: parts.method,
      url: parts.url,
      params: parts.params,
      headers: parts.headers,
      body: parts.body,
      auth: { ...parts.auth },
      sortKey: sortKeyAt(position),
      formatVersion: 1,
      deprecated: parts.deprecated,
    });
    if (authSecret(parts.auth) !== "") this.secrets.push(parts.name);
    this.checkCounts();
    return true;
  }

  /** The result; without a collection name nothing is imported. */
  result(format: ImportResult["format"], collectionName: string | null): ImportResult {
    const made = collectionName !== null;
    const collection: Collection | null = made
      ? {
          id: this.collectionId,
          workspaceId: this.workspaceId,
          name: collectionName,
          sortKey: "z",
          variables: this.variables,
        }
      : null;
    const imported = made ? 1 + this.variables.length + this.folders.length + this.requests.length : 0;
    return {
      format,
      imported,
      total: imported + this.failures.length,
      failures: this.failures,
      counts: {
        requests: made ? this.requests.length : 0,
        folders: made ? this.folders.length : 0,
        variables: made ? this.variables.length : 0,
        secrets: made ? this.secrets : [],
        collections: collection ? [collection.name] : [],
      },
      dryRun: this.dryRun,
      collections: collection ? [collection] : [],
      folders: made ? this.folders : [],
      requests: made ? this.requests : [],
      environments: [],
    };
  }
}

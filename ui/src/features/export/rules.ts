// What both exports share: the workspace they read, sibling order, file
// names, the secret form of authentication secrets and the step that takes
// secret values out of every text of a request.
import type {
  Collection,
  Environment,
  FolderDocument,
  KeyValueRow,
  RequestAuth,
  RequestBody,
  RequestDocument,
  State,
} from "../../core";

export type ExportInput = Pick<
  State,
  "workspaceId" | "collections" | "folders" | "requests" | "environments" | "environmentId"
>;

export type ExportFormat = "postman" | "openapi";

const SENSITIVE = new Set(["authorization", "cookie", "x-api-key"]);

/** Headers that usually carry credentials never leave. */
export function isSensitiveHeader(key: string): boolean {
  return SENSITIVE.has(key.trim().toLowerCase());
}

const collator = new Intl.Collator();

function codeUnitCompare(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

export function siblingOrder<T extends { sortKey: string; name: string }>(items: readonly T[]): T[] {
  return [...items].sort((a, b) => codeUnitCompare(a.sortKey, b.sortKey) || collator.compare(a.name, b.name));
}

const SUFFIX: Record<ExportFormat | "environment", string> = {
  postman: ".postman_collection.json",
  openapi: ".openapi.json",
  environment: ".postman_environment.json",
};

/** "My API: v2/beta" becomes "My-API-v2-beta" plus the format's ending. */
export function exportFileName(name: string, kind: ExportFormat | "environment"): string {
  let base = name.replace(/[^A-Za-z0-9_.-]+/g, "-");
  if (base.startsWith("-")) base = base.slice(1);
  if (base.endsWith("-")) base = base.slice(0, -1);
  return (base === "" ? (kind === "environment" ? "environment" : "collection") : base) + SUFFIX[kind];
}

const SINGLE_REFERENCE = /^\{\{\s*[A-Za-z_][A-Za-z0-9_.-]*\s*\}\}$/;

export type SecretField = "token" | "password" | "value";

/**
 * A secret that is one variable reference leaves as that reference; anything
 * else leaves as a reserved placeholder. An empty secret holds nothing to
 * hide and stays empty, so the request survives a round trip.
 */
export function secretForm(secret: string | null, hasValue: boolean, field: SecretField): string {
  if (secret === null || secret === "") return hasValue ? `{{__pel_${field}}}` : "";
  const trimmed = secret.trim();
  return SINGLE_REFERENCE.test(trimmed) ? trimmed : `{{__pel_${field}}}`;
}

/** One secret text and what replaces it. */
export type Replacement = [secret: string, reference: string];

/** The literal (non-reference) secret of an authentication, with its field. */
function authSecret(auth: RequestAuth): [string, SecretField] | null {
  let secret: string | null = null;
  let field: SecretField = "token";
  if (auth.type === "bearer") secret = auth.token;
  else if (auth.type === "basic") [secret, field] = [auth.password, "password"];
  else if (auth.type === "apikey") [secret, field] = [auth.value, "value"];
  if (secret === null || secret === "" || SINGLE_REFERENCE.test(secret.trim())) return null;
  return [secret, field];
}

function secretVariables(owner: Collection | Environment): Replacement[] {
  return owner.variables
    .filter((v) => v.secret && (v.value ?? "") !== "")
    .map((v): Replacement => [v.value!, `{{${v.key}}}`]);
}

/**
 * What the secret step replaces: the collection's own secret variables in
 * their order, then every other secret the workspace holds (secret variables
 * of other collections and of environments, literal authentication secrets),
 * longest first so a secret inside another is not left half written.
 */
export function replacementsFor(input: ExportInput, collection: Collection): Replacement[] {
  const own = secretVariables(collection);
  const others: Replacement[] = [];
  const ws = input.workspaceId;
  for (const c of input.collections)
    if (c.id !== collection.id && c.workspaceId === ws) others.push(...secretVariables(c));
  for (const e of input.environments) if (e.workspaceId === ws) others.push(...secretVariables(e));
  const collectionIds = new Set(input.collections.filter((c) => c.workspaceId === ws).map((c) => c.id));
  for (const r of input.requests) {
    if (!collectionIds.has(r.collectionId)) continue;
    const found = authSecret(r.auth);
    if (found) others.push([found[0], `{{__pel_${found[1]}}}`]);
  }
  const seen = new Set(own.map(([s]) => s));
  const rest = others.filter(([s]) => !seen.has(s) && (seen.add(s), true)).sort((a, b) => b[0].length - a[0].length);
  return [...own, ...rest];
}

export function scrubText(text: string, replacements: readonly Replacement[]): string {
  let out = text;
  for (const [secret, reference] of replacements) if (out.includes(secret)) out = out.split(secret).join(reference);
  return out;
}

function scrubRows(rows: readonly KeyValueRow[], replacements: readonly Replacement[]): KeyValueRow[] {
  return rows.map((r) => {
    const row: KeyValueRow = { ...r, key: scrubText(r.key, replacements), value: scrubText(r.value, replacements) };
    if (r.description !== undefined) row.description = scrubText(r.description, replacements);
    return row;
  });
}

/** A copy of the request with every secret value replaced; its authentication is left to `secretForm`. */
export function scrubRequest(request: RequestDocument, replacements: readonly Replacement[]): RequestDocument {
  if (replacements.length === 0) return request;
  const body: RequestBody = { mode: request.body.mode, content: scrubText(request.body.content, replacements) };
  if (request.body.rows) body.rows = scrubRows(request.body.rows, replacements);
  return {
    ...request,
    url: scrubText(request.url, replacements),
    params: scrubRows(request.params, replacements),
    headers: scrubRows(request.headers, replacements),
    body,
  };
}

/** The form or urlencoded rows of a body: its rows, else its content split without decoding. */
export function formRows(body: RequestBody): KeyValueRow[] {
  if (body.rows) return body.rows;
  const rows: KeyValueRow[] = [];
  for (const piece of body.content.split("&")) {
    if (piece === "") continue;
    const eq = piece.indexOf("=");
    rows.push({ key: eq < 0 ? piece : piece.slice(0, eq), value: eq < 0 ? "" : piece.slice(eq + 1), enabled: true });
  }
  return rows;
}

export function collectionOf(input: ExportInput, collectionId: string): Collection | null {
  return input.collections.find((c) => c.id === collectionId && c.workspaceId === input.workspaceId) ?? null;
}

export function foldersOf(input: ExportInput, collectionId: string): FolderDocument[] {
  return input.folders.filter((f) => f.collectionId === collectionId);
}

export function requestsOf(input: ExportInput, collectionId: string): RequestDocument[] {
  return input.requests.filter((r) => r.collectionId === collectionId);
}

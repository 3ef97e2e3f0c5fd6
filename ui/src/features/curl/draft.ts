// The draft fields of a parsed cURL command, shared by the URL field's paste
// and the import of a command as a collection.
import { bodyRows, isFormMode, withRows, type Draft, type RequestAuth, type RequestBody } from "../../core";
import type { CurlParse } from "./parse";

type Parsed = Extract<CurlParse, { ok: true }>;

export type CurlDraftFields = Pick<Draft, "method" | "url" | "params" | "headers" | "body" | "auth">;

export function curlToDraft(parsed: Parsed): CurlDraftFields {
  let body: RequestBody = { mode: parsed.body.mode, content: parsed.body.content };
  // The parser keeps a form mode only for text these rows encode back to.
  if (isFormMode(body.mode)) body = withRows(body, bodyRows(body));
  const auth: RequestAuth =
    parsed.auth.type === "bearer"
      ? { type: "bearer", token: parsed.auth.token, hasValue: true, secretEdit: "set", secretOriginal: null }
      : parsed.auth.type === "basic"
        ? {
            type: "basic",
            username: parsed.auth.username,
            password: parsed.auth.password,
            hasValue: true,
            secretEdit: "set",
            secretOriginal: null,
          }
        : { type: "none" };
  return {
    method: parsed.method,
    url: parsed.url,
    params: parsed.params.map((r) => ({ ...r })),
    headers: parsed.headers.map((r) => ({ ...r })),
    body,
    auth,
  };
}

/** The notice text: options merely ignored, then each thing that was not imported. */
export function curlNotice(parsed: Parsed): string {
  const ignored = parsed.ignored.filter((name) => !parsed.unsupported.includes(name));
  return [ignored.length > 0 ? `Ignored: ${ignored.join(", ")}` : "", ...parsed.warnings]
    .filter((p) => p !== "")
    .join(". ");
}

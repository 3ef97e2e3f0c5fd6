import type { Store } from "../../core";
export { looksLikeCurlCommand, isCurlInUrlField } from "./detect";
export { parseCurl, tokenize, curlPercentEncode } from "./parse";
export { fileReadWarning, trailingWarning, extraUrlWarning, notImported, parseFailed, noUrl } from "./parse";
export type { CurlParse, CurlRow, CurlAuth, CurlBodyMode } from "./parse";
export { splitCommand, detectShell, type Shell, type SplitCommand } from "./shell";
export { curlToDraft, curlNotice, type CurlDraftFields } from "./draft";

// The parser loads on the first paste of a command, not at start.
export async function importCurl(store: Store, command: string): Promise<void> {
  const { importCurl: run } = await import("./importCurl");
  run(store, command);
}

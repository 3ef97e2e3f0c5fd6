export { parseCurl, looksLikeCurlCommand, isCurlInUrlField, tokenize, curlPercentEncode } from "./parse";
export { fileReadWarning, trailingWarning, extraUrlWarning, notImported, parseFailed, noUrl } from "./parse";
export type { CurlParse, CurlRow, CurlAuth, CurlBodyMode } from "./parse";
export { splitCommand, detectShell, type Shell, type SplitCommand } from "./shell";
export { curlToDraft, curlNotice, type CurlDraftFields } from "./draft";
export { importCurl } from "./importCurl";

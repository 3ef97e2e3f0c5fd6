export { parseCurl, looksLikeCurlCommand, isCurlInUrlField, tokenize } from "./parse";
export type { CurlParse } from "./parse";
export { importCurl } from "./importCurl";

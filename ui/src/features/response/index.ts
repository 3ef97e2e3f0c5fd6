// The response viewer, its one-line summary for the status bar, and saving a body to a file.
// The viewer and the download load on first use (deferred.tsx).
export { ResponseViewer, downloadResponse } from "./deferred";
export { ResponseSummary } from "./Summary";

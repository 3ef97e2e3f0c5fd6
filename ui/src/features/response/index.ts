// The response viewer, its one-line summary for the status bar, and saving a body to a file.
// The viewer, the summary's figures and the download load on first use (deferred.tsx).
export { ResponseViewer, ResponseSummary, downloadResponse } from "./deferred";

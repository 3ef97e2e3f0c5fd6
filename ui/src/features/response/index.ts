// The response viewer, its one-line summary for the status bar, and saving a body to a file.
export { ResponseViewer } from "./ResponseViewer";
export { ResponseSummary } from "./Summary";
export { downloadResponse } from "./download";

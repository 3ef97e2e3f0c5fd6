export { importLocally } from "./importLocally";
export { ImportValidationError, noWorkspaceError, summaryOf } from "./rules";
export type { ImportFailure, ImportResult, ImportSummary, ImportCounts } from "./rules";
export { ImportDialog } from "./ImportDialog";
export { previewImport } from "./preview";

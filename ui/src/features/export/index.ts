export { buildPostmanCollection, POSTMAN_SCHEMA } from "./postman";
export { buildOpenApi } from "./openapi";
export { buildPostmanEnvironment } from "./environment";
export {
  collectionExports,
  environmentExports,
  collectionFile,
  environmentFile,
  exportCollection,
  exportEnvironment,
  saveExport,
  SAVE_FAILED,
} from "./save";
export { exportFileName, type ExportFormat, type ExportInput } from "./rules";
export { EnvironmentImportDialog, ENVIRONMENT_IMPORT_LAYER } from "./EnvironmentImportDialog";

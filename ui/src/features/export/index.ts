export { buildPostmanCollection, POSTMAN_SCHEMA } from "./postman";
export { buildOpenApi } from "./openapi";
export { buildPostmanEnvironment } from "./environment";
export {
  collectionExports,
  collectionFile,
  environmentFile,
  exportCollection,
  exportEnvironment,
  saveExport,
  SAVE_FAILED,
} from "./save";
export { exportFileName, type ExportFormat, type ExportInput } from "./rules";

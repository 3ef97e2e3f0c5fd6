export { buildPostmanCollection, POSTMAN_SCHEMA } from "./postman";
export { buildOpenApi } from "./openapi";
export { buildPostmanEnvironment } from "./environment";
export { collectionExports, environmentExports, ENVIRONMENT_IMPORT_LAYER } from "./menus";
export { collectionFile, environmentFile, exportCollection, exportEnvironment, saveExport, SAVE_FAILED } from "./save";
export { exportFileName, type ExportFormat, type ExportInput } from "./rules";
export { EnvironmentImportDialog } from "./deferred";

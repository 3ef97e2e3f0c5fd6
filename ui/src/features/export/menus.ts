// What the shell's menus offer from this feature. The file builders load when
// an entry is chosen, not at start.
import type { Store } from "../../core";
import type { ExportFormat } from "./rules";

export const ENVIRONMENT_IMPORT_LAYER = "import-environment";

const saving = () => import("./save");

/** The entries of a collection's menu. */
export function collectionExports(store: Pick<Store, "getState">): (collectionId: string) => [string, () => void][] {
  const run = (collectionId: string, format: ExportFormat) => () =>
    void saving().then((m) => m.exportCollection(store, collectionId, format));
  return (collectionId) => [
    ["Export Postman", run(collectionId, "postman")],
    ["Export OpenAPI", run(collectionId, "openapi")],
  ];
}

/** The entries of an environment's menu. */
export function environmentExports(store: Pick<Store, "getState">): (environmentId: string) => [string, () => void][] {
  return (environmentId) => [
    ["Export environment", () => void saving().then((m) => m.exportEnvironment(store, environmentId))],
  ];
}

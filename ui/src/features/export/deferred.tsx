// The "Import environment" dialog loads the first time it is opened.
import { layerOnFirstOpen } from "../shell";
import { ENVIRONMENT_IMPORT_LAYER } from "./menus";

export const EnvironmentImportDialog = layerOnFirstOpen(ENVIRONMENT_IMPORT_LAYER, () =>
  import("./EnvironmentImportDialog").then((m) => m.EnvironmentImportDialog),
);

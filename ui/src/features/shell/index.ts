export { WorkspaceShell } from "./WorkspaceShell";
export { registerShellLayer, hasShellLayer, openShellLayer, closeShellLayer, useShellLayerOpen } from "./layers";
export { layerOnFirstOpen } from "./lazyLayer";
export { registerCollectionExports, registerEnvironmentExports } from "./exports";
export { openDialog, askName, confirmDelete, saveActive, renameTabDialog, askCustomMethod } from "./dialogs";

export { WorkspaceShell } from "./WorkspaceShell";
export { registerShellLayer } from "./layers";
export { registerCollectionExports } from "./exports";
export { openDialog, askName, confirmDelete } from "./dialogs";

export { WorkspaceShell } from "./WorkspaceShell";
export { registerShellLayer } from "./layers";
export { registerCollectionExports } from "./exports";
export { MethodBadge } from "./ui";
export { EnvBadge } from "./EnvBadge";
export { badgeColour, badgeInitials } from "./badges";
export { openDialog, askName, confirmDelete } from "./dialogs";

export { WorkspaceShell } from "./WorkspaceShell";

// The request editor: the shell mounts it; nothing else reaches inside.
export { RequestEditor } from "./RequestEditor";

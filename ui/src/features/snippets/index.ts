// Code snippets of the open request: the builders, and the "Code" dialog the
// app registers as the shell's "code" layer.
export { CodeDialog } from "./CodeDialog";

export { buildSnippet, buildSnippets, SNIPPET_TARGETS } from "./targets";
export type { SnippetTarget } from "./targets";
export { prepareSnippet, snippetInput } from "./request";
export type { SnippetInput, SnippetRequest } from "./request";

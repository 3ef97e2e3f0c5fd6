// Variables: the environment editor, the collection variables dialog and the secret field the editor reuses.
export { EnvironmentEditor } from "./deferred";
export { CollectionVariablesDialog } from "./CollectionVariablesDialog";
export { SecretField } from "./SecretField";
export { variableHint } from "./VariableTable";

// The real import into the store: the documents of one import are appended
// and reach the database through the ordinary save queue, sealed there.
import type { Store } from "../../core";
import { importLocally } from "./importLocally";
import { noWorkspaceError, type ImportResult } from "./rules";

export function importCatalog(store: Store, text: string): ImportResult {
  const workspaceId = store.getState().workspaceId;
  if (workspaceId === "") throw noWorkspaceError();
  const result = importLocally(workspaceId, text, false);
  store.importApply({
    collections: result.collections,
    folders: result.folders,
    requests: result.requests,
    environments: result.environments,
  });
  return result;
}

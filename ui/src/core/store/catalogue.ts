// The catalogue operations: collections, folders, requests and environments
// made, renamed, removed, copied and imported. Each is one action.
import { makeTempId, type Environment, type Variable } from "../documents";
import { duplicateCollectionAction, duplicateFolderAction, duplicateRequestAction } from "../duplicate";
import { readEnvironmentFile } from "../files";
import type { Action } from "../state";
import {
  collectionKeyAt,
  compareCollections,
  evenKeys,
  siblingsAt,
  sortKeyAt,
  type ItemKind,
  type Place,
  type Position,
} from "../placement";
import type { Container } from "./container";
import type { CatalogImport, Importers, Store } from "./index";

export interface CatalogueOps {
  importCurl(command: string): Promise<void>;
  /** Runs the registered import and returns its report; the documents go in by `import-apply`. */
  importCatalog(text: string): Promise<CatalogImport>;
  importApply(docs: Omit<Extract<Action, { type: "import-apply" }>, "type">): void;
  setVariables(variables: Variable[]): void;
  createCollection(name: string): void;
  renameCollection(id: string, name: string): void;
  saveCollectionVariables(id: string, variables: Variable[]): void;
  deleteCollection(id: string): void;
  createFolder(collectionId: string, parentId: string | null, name: string): void;
  renameFolder(id: string, name: string): void;
  deleteFolder(id: string): void;
  deleteRequest(id: string): void;
  renameRequest(id: string, name: string): void;
  /** Puts a request or folder at the place, before or after a sibling or at the end; one document changes. */
  move(kind: ItemKind, id: string, place: Place, position?: Position): void;
  /** Puts a collection before or after another of its workspace (or last); one document changes. */
  moveCollection(id: string, position?: Position): void;
  createEnvironment(name: string): void;
  renameEnvironment(id: string, name: string): void;
  deleteEnvironment(id: string): void;
  importEnvironment(text: string): Promise<void>;
  duplicateCollection(id: string): void;
  duplicateFolder(id: string): void;
  duplicateRequest(id: string): void;
}

const NO_WORKSPACE = "Choose a workspace before importing.";
const NO_IMPORT = "Import is not available.";

/** `store` is the whole store the import parsers are handed; `importers` the ones registered so far. */
export function createCatalogue(c: Container, store: () => Store, importers: () => Importers): CatalogueOps {
  const state = c.getState;
  const dispatch = c.dispatch;
  const named = (name: string) => name.trim();
  const maybe = (action: Action | null) => {
    if (action) dispatch(action);
  };

  return {
    async importCurl(command) {
      const run = importers().importCurl;
      if (!run) throw new Error(NO_IMPORT);
      await run(store(), command);
    },

    async importCatalog(text) {
      if (state().workspaceId === "") throw Object.assign(new Error(NO_WORKSPACE), { status: 400, code: "workspace" });
      const run = importers().importCatalog;
      if (!run) throw new Error(NO_IMPORT);
      return await run(store(), text);
    },

    importApply(docs) {
      dispatch({ type: "import-apply", ...docs });
    },

    setVariables(variables) {
      const environmentId = state().environmentId;
      if (environmentId === "") return;
      dispatch({ type: "env-variables", environmentId, variables });
    },

    createCollection(name) {
      const s = state();
      if (s.workspaceId === "" || named(name) === "") return;
      dispatch({
        type: "collection-upsert",
        collection: { id: makeTempId("col"), workspaceId: s.workspaceId, name: named(name), variables: [] },
      });
    },

    renameCollection(id, name) {
      const col = state().collections.find((x) => x.id === id);
      if (!col || named(name) === "") return;
      dispatch({ type: "collection-upsert", collection: { ...col, name: named(name), seeded: false } });
    },

    saveCollectionVariables(id, variables) {
      const col = state().collections.find((x) => x.id === id);
      if (!col) return;
      dispatch({ type: "collection-upsert", collection: { ...col, variables, seeded: false } });
    },

    deleteCollection(id) {
      if (state().collections.some((x) => x.id === id)) dispatch({ type: "collection-remove", id });
    },

    createFolder(collectionId, parentId, name) {
      if (state().workspaceId === "" || named(name) === "") return;
      dispatch({
        type: "folder-upsert",
        folder: { id: makeTempId("fld"), collectionId, parentId, name: named(name), sortKey: `n${c.now()}` },
      });
    },

    renameFolder(id, name) {
      const f = state().folders.find((x) => x.id === id);
      if (!f || named(name) === "") return;
      dispatch({ type: "folder-upsert", folder: { ...f, name: named(name) } });
    },

    deleteFolder: (id) => dispatch({ type: "folder-remove", id }),

    deleteRequest(id) {
      if (state().requests.some((r) => r.id === id)) dispatch({ type: "request-remove", id });
    },

    renameRequest(id, name) {
      const r = state().requests.find((x) => x.id === id);
      if (!r || named(name) === "" || named(name) === r.name) return;
      dispatch({ type: "request-rename", id, name: named(name) });
    },

    move(kind, id, place, position) {
      const sortKey = sortKeyAt(siblingsAt(state(), place), id, position);
      dispatch({ type: "move", kind, id, place, sortKey });
    },

    moveCollection(id, position) {
      const s = state();
      const col = s.collections.find((x) => x.id === id);
      if (!col) return;
      const ordered = s.collections.filter((c) => c.workspaceId === col.workspaceId).sort(compareCollections);
      const sortKey = collectionKeyAt(ordered, id, position);
      if (sortKey === col.sortKey) return;
      if (sortKey !== null) {
        dispatch({ type: "collection-upsert", collection: { ...col, sortKey, seeded: false } });
        return;
      }
      // Collections without keys yet (as created) leave no room before them:
      // the workspace's collections are given keys in their new order, once.
      const rest = ordered.filter((c) => c.id !== id);
      const at = position?.before !== undefined ? rest.findIndex((c) => c.id === position.before) : -1;
      const after = position?.after !== undefined ? rest.findIndex((c) => c.id === position.after) : -1;
      const index = at >= 0 ? at : after >= 0 ? after + 1 : rest.length;
      const next = [...rest.slice(0, index), col, ...rest.slice(index)];
      const keys = evenKeys(next.length);
      next.forEach((c, i) => {
        if (c.sortKey !== keys[i] || c === col)
          dispatch({
            type: "collection-upsert",
            collection: { ...c, sortKey: keys[i]!, ...(c === col ? { seeded: false } : {}) },
          });
      });
    },

    createEnvironment(name) {
      const s = state();
      if (s.workspaceId === "" || named(name) === "") return;
      const environment: Environment = {
        id: makeTempId("env"),
        workspaceId: s.workspaceId,
        name: named(name),
        variables: [],
      };
      dispatch({ type: "environment-upsert", environment, select: true });
    },

    renameEnvironment(id, name) {
      const e = state().environments.find((x) => x.id === id);
      if (!e || named(name) === "") return;
      dispatch({ type: "environment-upsert", environment: { ...e, name: named(name), seeded: false } });
    },

    deleteEnvironment(id) {
      if (state().environments.some((e) => e.id === id)) dispatch({ type: "environment-remove", id });
    },

    async importEnvironment(text) {
      if (state().workspaceId === "") throw new Error(NO_WORKSPACE);
      const reader = importers().importEnvironment;
      const read = reader ? await reader(store(), text) : readEnvironmentFile(text);
      const environment: Environment = {
        ...read,
        id: makeTempId("env"),
        workspaceId: state().workspaceId,
        name: read.name,
        variables: read.variables,
      };
      dispatch({ type: "environment-upsert", environment, select: true });
    },

    duplicateCollection: (id) => maybe(duplicateCollectionAction(state(), id)),
    duplicateFolder: (id) => maybe(duplicateFolderAction(state(), id)),
    duplicateRequest: (id) => maybe(duplicateRequestAction(state(), id)),
  };
}

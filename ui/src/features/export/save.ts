// Exports handed to the native save dialog, with the failure notice.
import { toast } from "../../ui";
import { saveBlobToFile, type Store } from "../../core";
import { buildPostmanEnvironment } from "./environment";
import { buildOpenApi } from "./openapi";
import { buildPostmanCollection } from "./postman";
import { collectionOf, exportFileName, type ExportFormat, type ExportInput } from "./rules";

export const SAVE_FAILED = "The file could not be saved.";

export interface ExportFile {
  name: string;
  text: string;
}

export function collectionFile(input: ExportInput, collectionId: string, format: ExportFormat): ExportFile | null {
  const collection = collectionOf(input, collectionId);
  const doc = format === "postman" ? buildPostmanCollection(input, collectionId) : buildOpenApi(input, collectionId);
  if (!collection || !doc) return null;
  return { name: exportFileName(collection.name, format), text: JSON.stringify(doc, null, 2) };
}

export function environmentFile(input: ExportInput, environmentId: string): ExportFile | null {
  const environment = input.environments.find((e) => e.id === environmentId && e.workspaceId === input.workspaceId);
  if (!environment) return null;
  return {
    name: exportFileName(environment.name, "environment"),
    text: JSON.stringify(buildPostmanEnvironment(environment), null, 2),
  };
}

export interface SaveDeps {
  save?: (name: string, bytes: Uint8Array) => Promise<boolean>;
  fail?: (message: string) => void;
}

/** Saves the file; whether the user saved or cancelled is not reported, a failure is. */
export async function saveExport(file: ExportFile | null, deps: SaveDeps = {}): Promise<void> {
  if (!file) return;
  const save = deps.save ?? saveBlobToFile;
  const fail = deps.fail ?? ((m: string) => void toast.error(m));
  try {
    await save(file.name, new TextEncoder().encode(file.text));
  } catch (e) {
    fail(e instanceof Error && e.message !== "" ? e.message : SAVE_FAILED);
  }
}

export function exportCollection(
  store: Pick<Store, "getState">,
  collectionId: string,
  format: ExportFormat,
  deps?: SaveDeps,
): Promise<void> {
  return saveExport(collectionFile(store.getState(), collectionId, format), deps);
}

export function exportEnvironment(
  store: Pick<Store, "getState">,
  environmentId: string,
  deps?: SaveDeps,
): Promise<void> {
  return saveExport(environmentFile(store.getState(), environmentId), deps);
}

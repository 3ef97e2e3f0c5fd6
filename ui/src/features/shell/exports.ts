// The collection exports live with the export screens; they register here when present.
type ExportAction = [label: string, run: () => void];
let provider: ((collectionId: string) => ExportAction[]) | null = null;

export function registerCollectionExports(p: (collectionId: string) => ExportAction[]): void {
  provider = p;
}

export function exportActions(collectionId: string): ExportAction[] {
  return provider ? provider(collectionId) : [];
}

// An environment's menu offers its file the same way.
let environmentProvider: ((environmentId: string) => ExportAction[]) | null = null;

export function registerEnvironmentExports(p: (environmentId: string) => ExportAction[]): void {
  environmentProvider = p;
}

export function environmentExportActions(environmentId: string): ExportAction[] {
  return environmentProvider ? environmentProvider(environmentId) : [];
}

// Screens of other features that live inside the shell (the import dialog, the
// code dialog) register here, so the shell mounts them without knowing them.
import type { ComponentType } from "react";

const layers = new Map<string, ComponentType>();

export function registerShellLayer(name: string, component: ComponentType): void {
  layers.set(name, component);
}

export function shellLayers(): [string, ComponentType][] {
  return [...layers];
}

// The collection import entries stay hidden until the import dialog is
// registered, so no button opens nothing.
export function canImportCollections(): boolean {
  return layers.has("import");
}

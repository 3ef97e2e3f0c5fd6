// Screens of other features that live inside the shell (the import dialog, the
// code dialog) register here, so the shell mounts them without knowing them.
import { useSyncExternalStore, type ComponentType } from "react";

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

export function hasShellLayer(name: string): boolean {
  return layers.has(name);
}

// Which layer is open, for layers that keep no state of their own in the
// store (the code dialog): one at a time, like any modal.
let openLayer: string | null = null;
const listeners = new Set<() => void>();

function setOpenLayer(name: string | null): void {
  if (openLayer === name) return;
  openLayer = name;
  for (const l of listeners) l();
}

export function openShellLayer(name: string): void {
  setOpenLayer(name);
}

export function closeShellLayer(name: string): void {
  if (openLayer === name) setOpenLayer(null);
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useShellLayerOpen(name: string): boolean {
  return useSyncExternalStore(subscribe, () => openLayer === name);
}

// A shell layer whose script loads the first time the layer is opened, and
// which stays mounted from then on so that it closes as it opened.
import { lazy, Suspense, useState, type ComponentType } from "react";
import { useShellLayerOpen } from "./layers";

export function layerOnFirstOpen(name: string, load: () => Promise<ComponentType>): ComponentType {
  const Layer = lazy(() => load().then((c) => ({ default: c })));
  return function OnFirstOpen() {
    const open = useShellLayerOpen(name);
    const [wanted, setWanted] = useState(false);
    if (open && !wanted) setWanted(true);
    if (!wanted) return null;
    return (
      <Suspense fallback={null}>
        <Layer />
      </Suspense>
    );
  };
}

// The environment editor loads the first time the Environments view is shown.
import { lazy, Suspense } from "react";

const Editor = lazy(() => import("./EnvironmentEditor").then((m) => ({ default: m.EnvironmentEditor })));

export function EnvironmentEditor() {
  return (
    <Suspense fallback={null}>
      <Editor />
    </Suspense>
  );
}

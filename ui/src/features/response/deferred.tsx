// The response pane before there is anything to show draws its placeholder
// itself; the viewer's script loads with the first send (or a tab that has a
// response, an error or a history entry to show).
import { lazy, Suspense } from "react";
import { shallowEqual, useStore } from "../../store-react";
import { responseView } from "./view";

const Viewer = lazy(() => import("./ResponseViewer").then((m) => ({ default: m.ResponseViewer })));

function Placeholder({ text }: { text?: string }) {
  return (
    <section aria-label="Response" className="h-full min-h-0">
      {text !== undefined && (
        <div className="flex h-full flex-col items-center justify-center gap-3 p-6 text-center text-sm text-slate-500 dark:text-slate-400">
          {text}
        </div>
      )}
    </section>
  );
}

export function ResponseViewer() {
  const tab = useStore(responseView, shallowEqual);
  if (!tab) return <Placeholder text="Response" />;
  if (!tab.error && !tab.sending && !tab.cancelled && !tab.response && !tab.historyMeta)
    return <Placeholder text="Send a request to see the response." />;
  return (
    <Suspense fallback={<Placeholder />}>
      <Viewer />
    </Suspense>
  );
}

export async function downloadResponse(...args: Parameters<typeof import("./download").downloadResponse>) {
  const { downloadResponse: run } = await import("./download");
  return run(...args);
}

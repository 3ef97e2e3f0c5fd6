// The response pane and the status bar's summary draw their empty state
// themselves; the viewer's script loads with the first send (or a tab that
// has a response, an error or a history entry to show).
import { lazy, Suspense } from "react";
import { shallowEqual, useStore } from "../../store-react";
import { responseView, type ResponseView } from "./view";

const Viewer = lazy(() => import("./ResponseViewer").then((m) => ({ default: m.ResponseViewer })));
const Summary = lazy(() => import("./Summary").then((m) => ({ default: m.ResponseSummary })));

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

// Nothing sent, nothing failed, nothing kept from history: nothing to show yet.
const blank = (tab: ResponseView) => !tab.error && !tab.sending && !tab.cancelled && !tab.response && !tab.historyMeta;

export function ResponseViewer() {
  const tab = useStore(responseView, shallowEqual);
  if (!tab) return <Placeholder text="Response" />;
  if (blank(tab)) return <Placeholder text="Send a request to see the response." />;
  return (
    <Suspense fallback={<Placeholder />}>
      <Viewer />
    </Suspense>
  );
}

// The status bar's summary: the same split.
export function ResponseSummary() {
  const tab = useStore(responseView, shallowEqual);
  if (!tab || blank(tab)) return <span>No response yet</span>;
  return (
    <Suspense fallback={<span />}>
      <Summary />
    </Suspense>
  );
}

export async function downloadResponse(...args: Parameters<typeof import("./download").downloadResponse>) {
  const { downloadResponse: run } = await import("./download");
  return run(...args);
}

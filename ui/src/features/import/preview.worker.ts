// The preview worker: a dry run of the import off the interface thread. Each
// numbered request is answered with the same number and the result's summary
// (the documents stay here: the dialog shows only counts and failures).
import { importLocally } from "./importLocally";
import { summaryOf } from "./rules";

interface PreviewRequest {
  id: number;
  workspaceId: string;
  text: string;
}

self.onmessage = (event: MessageEvent<PreviewRequest>) => {
  const { id, workspaceId, text } = event.data;
  const post = (message: unknown) => (self as unknown as Worker).postMessage(message);
  try {
    post({ id, summary: summaryOf(importLocally(workspaceId, text, true)) });
  } catch (e) {
    const err = e as { message?: unknown; status?: unknown; code?: unknown };
    post({ id, error: { message: String(err?.message ?? ""), status: err?.status, code: err?.code } });
  }
};

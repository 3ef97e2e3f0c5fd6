// Notices (toasts) of the core.
import { toast } from "../ui";
import type { Notice } from "../core";

export function showNotice(n: Notice): void {
  const options: { id?: string; action?: { label: string; onClick: () => void } } = {};
  if (n.id) options.id = n.id;
  if (n.action) {
    const run = n.action.run;
    options.action = { label: n.action.label, onClick: () => run() };
  }
  if (n.kind === "error") toast.error(n.message, options);
  else if (n.kind === "success") toast.success(n.message, options);
  else toast(n.message, options);
}

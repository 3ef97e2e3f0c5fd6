// The "Code" dialog: the active tab's draft as a snippet in each target,
// rebuilt as the draft changes.
import { useEffect, useMemo, useRef, useState } from "react";
import { Dialog, Tabs } from "radix-ui";
import { Check, Copy, X } from "lucide-react";
import clsx from "clsx";
import { activeTab, type State } from "../../core";
import { useActiveEnvironment, useStore } from "../../store-react";
import { Button, IconButton, dialogContent, dialogOverlay, focusRing, toast } from "../../ui";
import { closeShellLayer, useShellLayerOpen } from "../shell";
import { snippetInput } from "./request";
import { buildSnippets, SNIPPET_TARGETS, type SnippetTarget } from "./targets";

export const CODE_LAYER = "code";
const COPIED_FOR_MS = 1500;

const tabTrigger = clsx(
  "relative -mb-px flex h-9 items-center border-b-2 border-transparent px-3 text-sm text-slate-600 hover:text-slate-900 data-[state=active]:border-indigo-600 data-[state=active]:font-medium data-[state=active]:text-slate-900 dark:text-slate-400 dark:hover:text-white dark:data-[state=active]:border-indigo-400 dark:data-[state=active]:text-white",
  focusRing,
);

const selectDraft = (s: State) => activeTab(s)?.draft;

function useSnippets(): Record<SnippetTarget, string> | null {
  const draft = useStore(selectDraft);
  const collectionId = draft?.collectionId ?? "";
  const collection = useStore((s) => s.collections.find((c) => c.id === collectionId) ?? null);
  const environment = useActiveEnvironment();
  return useMemo(
    () => (draft ? buildSnippets(snippetInput(draft, environment, collection)) : null),
    [draft, environment, collection],
  );
}

function CopyButton({ text }: { text: string }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const copy = () => {
    void navigator.clipboard.writeText(text).then(
      () => {
        setCopied(true);
        clearTimeout(timer.current);
        timer.current = setTimeout(() => setCopied(false), COPIED_FOR_MS);
      },
      () => {
        setCopied(false);
        toast.error("The code could not be copied.");
      },
    );
  };
  return (
    <Button onClick={copy}>
      {copied ? <Check size={14} /> : <Copy size={14} />}
      {copied ? "Copied" : "Copy"}
    </Button>
  );
}

function CodeBody() {
  const snippets = useSnippets();
  const [target, setTarget] = useState<SnippetTarget>("curl");
  if (!snippets) return null;
  return (
    <Tabs.Root
      value={target}
      onValueChange={(v) => setTarget(v as SnippetTarget)}
      className="mt-3 flex min-h-0 flex-1 flex-col"
    >
      <div className="flex items-center gap-2 border-b border-slate-200 dark:border-slate-800">
        <Tabs.List aria-label="Languages" className="flex min-w-0 flex-1 overflow-x-auto">
          {SNIPPET_TARGETS.map((t) => (
            <Tabs.Trigger key={t.id} value={t.id} className={tabTrigger}>
              {t.label}
            </Tabs.Trigger>
          ))}
        </Tabs.List>
        <CopyButton text={snippets[target]} />
      </div>
      {SNIPPET_TARGETS.map((t) => (
        <Tabs.Content key={t.id} value={t.id} className="mt-3 min-h-0 flex-1 overflow-auto outline-none">
          <pre
            aria-label={`${t.label} code`}
            className="rounded-lg bg-slate-50 p-3 font-mono text-[12.5px] leading-5 break-all whitespace-pre-wrap text-slate-800 select-text dark:bg-slate-950 dark:text-slate-200"
          >
            {snippets[t.id]}
          </pre>
        </Tabs.Content>
      ))}
    </Tabs.Root>
  );
}

export function CodeDialog() {
  const open = useShellLayerOpen(CODE_LAYER);
  return (
    <Dialog.Root open={open} onOpenChange={(o) => !o && closeShellLayer(CODE_LAYER)}>
      <Dialog.Portal>
        <Dialog.Overlay className={dialogOverlay} />
        <Dialog.Content className={clsx(dialogContent, "flex max-h-[85vh] !w-[min(94vw,46rem)] flex-col")}>
          <div className="flex items-start justify-between gap-3">
            <div>
              <Dialog.Title className="text-base font-semibold">Code</Dialog.Title>
              <Dialog.Description className="mt-1 text-sm text-slate-600 dark:text-slate-400">
                Secret values are shown as placeholders.
              </Dialog.Description>
            </div>
            <Dialog.Close asChild>
              <IconButton label="Close" size="sm">
                <X size={15} />
              </IconButton>
            </Dialog.Close>
          </div>
          {open && <CodeBody />}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

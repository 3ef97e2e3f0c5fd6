// The request pane: method, URL, send group and Save, then Params, Headers, Body and Auth.
import { lazy, Suspense, useState, type ButtonHTMLAttributes } from "react";
import { DropdownMenu, Tabs } from "radix-ui";
import { ChevronDown, Loader2, MoreHorizontal } from "lucide-react";
import clsx from "clsx";
import { bodyCount, filledRowCount, headersForBodyMode, placeNames, type Draft } from "../../core";
import { useActiveTab, useStore } from "../../store-react";
import {
  Button,
  MenuButton,
  SimpleSelect,
  focusRing,
  menuContent,
  menuItem,
  methodColourClass,
  useLazyPopup,
} from "../../ui";
import { isCurlInUrlField } from "../curl";
import { askCustomMethod, hasShellLayer, openShellLayer, renameTabDialog, saveActive } from "../shell";
import { KeyValueTable } from "./KeyValueTable";
import { BodyTab } from "./BodyTab";
import { UrlField } from "./UrlField";

// The Auth tab's fields (and the secret field they share with the variables)
// load when the tab is first chosen.
const AuthTab = lazy(() => import("./AuthTab").then((m) => ({ default: m.AuthTab })));

export const METHODS = ["GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"];
// The select's last choice, which asks for a method of the user's own.
const CUSTOM = "custom:";

function Count({ n }: { n: number }) {
  if (n <= 0) return null;
  return (
    <span className="ml-1.5 rounded-full bg-slate-200 px-1.5 text-[10px] leading-4 font-semibold text-slate-700 tabular-nums dark:bg-slate-700 dark:text-slate-200">
      {n}
    </span>
  );
}

const tabTrigger = clsx(
  "relative -mb-px flex h-9 items-center border-b-2 border-transparent px-3 text-sm text-slate-600 hover:text-slate-900 data-[state=active]:border-indigo-600 data-[state=active]:font-medium data-[state=active]:text-slate-900 dark:text-slate-400 dark:hover:text-white dark:data-[state=active]:border-indigo-400 dark:data-[state=active]:text-white",
  focusRing,
);

function Where({ tabId, name, draft }: { tabId: string; name: string; draft: Draft }) {
  const store = useStore();
  const where = useStore((s) => placeNames(s, draft).join("\u0000"));
  const parts = where === "" ? [] : where.split("\u0000");
  return (
    <nav
      aria-label="Request location"
      className="flex min-w-0 items-center gap-1 px-3 pt-2 text-sm text-slate-500 dark:text-slate-400"
    >
      {parts.map((p, i) => (
        <span key={i} className="flex min-w-0 shrink items-center gap-1">
          <span className="truncate">{p}</span>
          <span aria-hidden="true">/</span>
        </span>
      ))}
      <button
        type="button"
        title="Rename"
        aria-label={`Rename ${name}`}
        onClick={() => renameTabDialog(store, tabId)}
        className={clsx(
          "min-w-0 truncate rounded px-1 font-medium text-slate-800 hover:bg-slate-100 dark:text-slate-100 dark:hover:bg-slate-800",
          focusRing,
        )}
      >
        {name}
      </button>
    </nav>
  );
}

export function RequestEditor() {
  const tab = useActiveTab();
  const store = useStore();
  const [section, setSection] = useState("params");
  if (!tab) return null;
  const draft = tab.draft;
  const patch = (p: Partial<Draft>) => store.patchDraft(p);
  const curl = isCurlInUrlField(draft.url);
  const saved = tab.requestId !== undefined && !tab.requestId.startsWith("tmp_");
  const sendLabel = tab.sending && tab.cancelReady ? "Cancel" : "Send";

  return (
    <section aria-label="Request" className="flex h-full min-h-0 flex-col">
      <Where tabId={tab.id} name={tab.name} draft={draft} />
      {/* On a phone-sized pane the URL takes a line of its own under the buttons. */}
      <div className="flex flex-wrap items-center gap-2 px-3 pt-2 pb-6">
        <SimpleSelect
          label="Method"
          value={draft.method}
          options={[
            ...(METHODS.includes(draft.method) ? METHODS : [draft.method, ...METHODS]).map((m) => [m, m] as const),
            [CUSTOM, "Custom…"] as const,
          ]}
          onChange={(method) =>
            method === CUSTOM
              ? askCustomMethod(METHODS.includes(draft.method) ? "" : draft.method, (m) => patch({ method: m }))
              : patch({ method })
          }
          className={clsx("h-9 w-[6.5rem] font-mono text-[13px] font-bold", methodColourClass(draft.method), focusRing)}
          chevronClassName="text-slate-500 dark:text-slate-400"
          itemClassName={(m) => clsx("font-mono text-[13px] font-bold", methodColourClass(m))}
        />
        <div className="order-last flex min-w-0 flex-1 basis-full sm:order-none sm:basis-0">
          <UrlField onEnter={() => !curl && store.send()} />
        </div>
        <div className="ml-auto flex shrink-0">
          <Button
            variant="primary"
            className="h-9 w-[5.5rem] rounded-r-none"
            disabled={curl}
            onClick={() => (tab.sending && tab.cancelReady ? store.cancel() : store.send())}
          >
            {tab.sending && !tab.cancelReady ? (
              <Loader2 size={15} className="animate-spin" aria-label="Sending" />
            ) : (
              sendLabel
            )}
          </Button>
          <SendOptions disabled={curl || tab.sending} />
        </div>
        <Button className="h-9" onClick={() => saveActive(store)}>
          Save
        </Button>
      </div>
      <Tabs.Root value={section} onValueChange={setSection} className="flex min-h-0 flex-1 flex-col">
        <div className="flex items-center border-b border-slate-200 px-2 dark:border-slate-800">
          <Tabs.List aria-label="Request parts" className="flex min-w-0 flex-1 overflow-x-auto">
            {(
              [
                ["params", "Params", filledRowCount(draft.params)],
                ["headers", "Headers", filledRowCount(draft.headers)],
                ["body", "Body", bodyCount(draft.body)],
                ["auth", "Auth", 0],
              ] as const
            ).map(([value, text, count]) => (
              <Tabs.Trigger key={value} value={value} className={tabTrigger}>
                {text}
                <Count n={count} />
              </Tabs.Trigger>
            ))}
          </Tabs.List>
          <MenuButton label="More" icon={<MoreHorizontal size={16} />} align="end">
            {hasShellLayer("code") && (
              <DropdownMenu.Item className={menuItem} onSelect={() => openShellLayer("code")}>
                Code
              </DropdownMenu.Item>
            )}
            {saved && (
              <DropdownMenu.Item
                className={menuItem}
                onSelect={() => tab.requestId && store.duplicateRequest(tab.requestId)}
              >
                Duplicate request
              </DropdownMenu.Item>
            )}
            <DropdownMenu.Item className={menuItem} onSelect={() => store.setDeprecated(!draft.deprecated)}>
              {draft.deprecated ? "Unmark as deprecated" : "Mark as deprecated"}
            </DropdownMenu.Item>
          </MenuButton>
        </div>
        <div className="min-h-0 flex-1 overflow-auto p-3">
          <Tabs.Content value="params" className="outline-none">
            <KeyValueTable label="Query parameters" rows={draft.params} onChange={(params) => patch({ params })} />
          </Tabs.Content>
          <Tabs.Content value="headers" className="outline-none">
            <KeyValueTable label="Headers" rows={draft.headers} onChange={(headers) => patch({ headers })} />
          </Tabs.Content>
          <Tabs.Content value="body" className="h-full outline-none">
            <BodyTab
              draftKey={tab.id}
              body={draft.body}
              onChange={(body) =>
                // A new body type brings its Content-Type row along, shown in Headers like any other.
                patch(
                  body.mode === draft.body.mode
                    ? { body }
                    : { body, headers: headersForBodyMode(draft.headers, draft.body.mode, body.mode) },
                )
              }
            />
          </Tabs.Content>
          <Tabs.Content value="auth" className="outline-none">
            <Suspense fallback={null}>
              <AuthTab
                key={`${tab.id}:${draft.auth.type}`}
                owner={tab.id}
                auth={draft.auth}
                onChange={(auth) => patch({ auth })}
              />
            </Suspense>
          </Tabs.Content>
        </div>
      </Tabs.Root>
    </section>
  );
}

// The arrow beside Send: the other ways to send.
function SendOptions({ disabled }: { disabled: boolean }) {
  const store = useStore();
  const { mounted, standIn } = useLazyPopup("press");
  const button = (props: ButtonHTMLAttributes<HTMLButtonElement>) => (
    <Button
      variant="primary"
      aria-label="Send options"
      className="h-9 w-8 rounded-l-none border-l border-indigo-400/60 !px-0"
      disabled={disabled}
      {...props}
    >
      <ChevronDown size={15} />
    </Button>
  );
  if (!mounted) return button(standIn);
  return (
    <DropdownMenu.Root defaultOpen>
      <DropdownMenu.Trigger asChild disabled={disabled}>
        {button({})}
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content align="end" sideOffset={4} className={menuContent}>
          <DropdownMenu.Item className={menuItem} onSelect={() => store.send()}>
            Send
          </DropdownMenu.Item>
          <DropdownMenu.Item className={menuItem} onSelect={() => store.sendAndDownload()}>
            Send and download
          </DropdownMenu.Item>
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

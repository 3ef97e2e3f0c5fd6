// Workspace and environment selectors and the variables quick look.
import { Popover, Select } from "radix-ui";
import { ChevronDown, Eye } from "lucide-react";
import clsx from "clsx";
import { useStore, useActiveEnvironment } from "../../store-react";
import {
  EnvBadge,
  Button,
  IconButton,
  Tip,
  menuContent,
  menuItem,
  selectTrigger,
  focusRing,
  useLazyPopup,
  useLazySelect,
} from "../../ui";

export function WorkspaceSelector() {
  const workspaces = useStore((s) => s.workspaces);
  const id = useStore((s) => s.workspaceId);
  // This computer has the one workspace: choosing it again changes nothing.
  const { mounted, root, trigger, standIn } = useLazySelect();
  const className = clsx(
    selectTrigger,
    "max-w-44 border-transparent bg-transparent dark:border-transparent dark:bg-transparent",
    focusRing,
  );
  const name = workspaces.find((w) => w.id === id)?.name;
  const chevron = <ChevronDown size={14} className="shrink-0 text-slate-500 dark:text-slate-400" />;
  if (!mounted)
    return (
      <button {...standIn} aria-label="Workspace" className={className}>
        <span className="truncate">
          <span>{name}</span>
        </span>
        {chevron}
      </button>
    );
  return (
    <Select.Root value={id} {...root}>
      <Select.Trigger {...trigger} aria-label="Workspace" className={className}>
        <span className="truncate">
          <Select.Value>{name}</Select.Value>
        </span>
        {chevron}
      </Select.Trigger>
      <Select.Portal>
        <Select.Content className={menuContent} position="popper" sideOffset={4}>
          <Select.Viewport>
            {workspaces.map((w) => (
              <Select.Item key={w.id} value={w.id} className={menuItem}>
                <Select.ItemText>{w.name}</Select.ItemText>
              </Select.Item>
            ))}
          </Select.Viewport>
        </Select.Content>
      </Select.Portal>
    </Select.Root>
  );
}

export function EnvironmentSelector({
  label = "Environment",
  side = "bottom",
  value,
  onChange,
  compact,
}: {
  label?: string;
  side?: "top" | "bottom";
  value?: string;
  onChange?: (id: string) => void;
  compact?: boolean;
}) {
  const store = useStore();
  const environments = useStore((s) => s.environments);
  const workspaceId = useStore((s) => s.workspaceId);
  const activeId = useStore((s) => s.environmentId);
  const list = environments.filter((e) => e.workspaceId === workspaceId);
  // An id that is not in the list (none chosen, or another workspace's) shows the placeholder.
  const wanted = value ?? activeId;
  const chosen = list.find((e) => e.id === wanted);
  const current = chosen ? wanted : "";
  const { mounted, root, trigger, standIn } = useLazySelect();
  const className = clsx(
    selectTrigger,
    compact
      ? "h-6 border-transparent bg-transparent px-1.5 text-xs dark:border-transparent dark:bg-transparent"
      : "max-w-48",
    focusRing,
  );
  const badge = chosen && <EnvBadge name={chosen.name} className={compact ? "h-4 min-w-4 text-[9px]" : undefined} />;
  const chevron = <ChevronDown size={13} className="shrink-0 text-slate-500 dark:text-slate-400" />;
  const disabled = list.length === 0;
  if (!mounted)
    return (
      <button {...standIn} aria-label={label} disabled={disabled} className={className}>
        <span className="flex min-w-0 items-center gap-1.5 truncate">
          {badge}
          <span>{chosen ? chosen.name : "No environment"}</span>
        </span>
        {chevron}
      </button>
    );
  return (
    <Select.Root value={current} onValueChange={onChange ?? store.setEnvironment} disabled={disabled} {...root}>
      <Select.Trigger {...trigger} aria-label={label} className={className}>
        <span className="flex min-w-0 items-center gap-1.5 truncate">
          {badge}
          <Select.Value placeholder="No environment">{chosen?.name}</Select.Value>
        </span>
        {chevron}
      </Select.Trigger>
      <Select.Portal>
        <Select.Content className={menuContent} position="popper" side={side} sideOffset={4}>
          <Select.Viewport>
            {list.map((e) => (
              <Select.Item key={e.id} value={e.id} className={menuItem}>
                <EnvBadge name={e.name} />
                <Select.ItemText>{e.name}</Select.ItemText>
              </Select.Item>
            ))}
          </Select.Viewport>
        </Select.Content>
      </Select.Portal>
    </Select.Root>
  );
}

export function QuickLook() {
  const store = useStore();
  const env = useActiveEnvironment();
  const { mounted, standIn } = useLazyPopup("click");
  if (!mounted)
    return (
      <Tip content="Quick look at variables">
        <IconButton size="sm" label="Quick look at variables" disabled={!env} {...standIn}>
          <Eye size={15} />
        </IconButton>
      </Tip>
    );
  return (
    <Popover.Root defaultOpen>
      <Tip content="Quick look at variables">
        <Popover.Trigger asChild disabled={!env}>
          <IconButton size="sm" label="Quick look at variables" disabled={!env}>
            <Eye size={15} />
          </IconButton>
        </Popover.Trigger>
      </Tip>
      <Popover.Portal>
        <Popover.Content
          align="end"
          sideOffset={6}
          className="z-50 w-80 rounded-lg border border-slate-200 bg-white p-3 text-sm shadow-xl dark:border-slate-700 dark:bg-slate-900"
        >
          {env && (
            <>
              <div className="mb-2 flex items-center gap-2">
                <EnvBadge name={env.name} />
                <span className="font-semibold">Variables</span>
                <div className="ml-auto">
                  <EnvironmentSelector label="Environment for quick look" />
                </div>
              </div>
              {env.variables.length === 0 ? (
                <p className="py-3 text-slate-500 dark:text-slate-400">No variables in this environment.</p>
              ) : (
                <dl className="max-h-64 overflow-auto">
                  {env.variables.map((v, i) => (
                    <div
                      key={i}
                      className={clsx(
                        "grid grid-cols-[minmax(0,1fr)_minmax(0,1.4fr)] gap-2 border-b border-slate-100 py-1 font-mono text-xs dark:border-slate-800",
                        !v.enabled && "opacity-40",
                      )}
                    >
                      <dt className="truncate text-slate-700 dark:text-slate-300" title={v.key}>
                        {v.key}
                      </dt>
                      <dd
                        className="truncate text-slate-500 dark:text-slate-400"
                        title={v.secret ? undefined : (v.value ?? "")}
                      >
                        {v.secret ? "••••" : v.value}
                      </dd>
                    </div>
                  ))}
                </dl>
              )}
              <div className="mt-3 flex justify-end">
                <Popover.Close asChild>
                  <Button size="sm" onClick={() => store.setMode("environments")}>
                    Edit variables
                  </Button>
                </Popover.Close>
              </div>
            </>
          )}
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}

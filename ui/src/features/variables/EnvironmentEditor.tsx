import { useStore, useActiveEnvironment } from "../../store-react";
import { askName, confirmDelete } from "../shell";
import { Button, EnvBadge } from "../../ui";
import { VariableTable } from "./VariableTable";

export function EnvironmentEditor() {
  const store = useStore();
  const env = useActiveEnvironment();
  const revealed = useStore((s) => s.revealedSecret);
  const failed = useStore((s) => s.lastSave === "error");
  if (!env) {
    return (
      <div className="flex h-full items-center justify-center text-sm text-slate-500 dark:text-slate-400">
        This workspace has no environment.
      </div>
    );
  }
  return (
    <section aria-label="Environment editor" className="flex h-full min-h-0 flex-col">
      <header className="flex flex-wrap items-start gap-3 border-b border-slate-200 px-5 py-4 dark:border-slate-800">
        <EnvBadge name={env.name} />
        <div className="min-w-0 flex-1">
          <h1 className="truncate text-lg font-semibold">{env.name}</h1>
          <p className="text-sm text-slate-500 dark:text-slate-400">
            Environment variables override collection variables.
          </p>
        </div>
        <div className="flex gap-2">
          <Button
            onClick={() => askName("Rename environment", "Rename", (n) => store.renameEnvironment(env.id, n), env.name)}
          >
            Rename
          </Button>
          <Button
            onClick={() =>
              confirmDelete(
                env.name,
                () => store.deleteEnvironment(env.id),
                "Variables in this environment are removed. Saved secrets are deleted with it.",
              )
            }
          >
            Delete
          </Button>
          {/* Every edit is saved as it is made; the button only says how the last save went. */}
          <Button variant="primary" disabled>
            {failed ? "Not saved" : "Saved on this computer"}
          </Button>
        </div>
      </header>
      <div className="min-h-0 flex-1 overflow-auto px-5 py-4">
        <VariableTable
          key={env.id}
          variables={env.variables}
          onChange={store.setVariables}
          ownerId={env.id}
          revealed={revealed}
          onReveal={store.revealSecret}
        />
      </div>
    </section>
  );
}

import { useEffect, useState } from "react";
import { Dialog } from "radix-ui";
import type { Variable } from "../../core";
import { useStore } from "../../store-react";
import { Button, dialogContent, dialogOverlay } from "../../ui";
import { VariableTable } from "./VariableTable";
import clsx from "clsx";

const copyVariables = (vars: readonly Variable[]) => vars.map((v) => ({ ...v }));

export function CollectionVariablesDialog({
  collectionId,
  onClose,
}: {
  collectionId: string | null;
  onClose: () => void;
}) {
  const store = useStore();
  const collection = useStore((s) => s.collections.find((c) => c.id === collectionId) ?? null);
  const revealed = useStore((s) => s.revealedSecret);
  const [copy, setCopy] = useState<Variable[]>(() => copyVariables(collection?.variables ?? []));
  // A new copy whenever the collection document changes.
  useEffect(() => setCopy(copyVariables(collection?.variables ?? [])), [collection]);
  if (!collectionId || !collection) return null;
  return (
    <Dialog.Root open onOpenChange={(o) => !o && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className={dialogOverlay} />
        <Dialog.Content className={clsx(dialogContent, "flex max-h-[85vh] w-[min(94vw,48rem)] flex-col")}>
          <Dialog.Title className="text-base font-semibold break-words">{collection.name} variables</Dialog.Title>
          <Dialog.Description className="mt-1 text-sm text-slate-600 dark:text-slate-300">
            Collection variables apply when the environment does not override them.
          </Dialog.Description>
          <div className="mt-4 min-h-0 flex-1 overflow-auto">
            <VariableTable
              variables={copy}
              onChange={setCopy}
              ownerId={collection.id}
              revealed={revealed}
              onReveal={store.revealSecret}
            />
          </div>
          <div className="mt-5 flex justify-end gap-2">
            <Button onClick={onClose}>Cancel</Button>
            <Button
              variant="primary"
              onClick={() => {
                store.saveCollectionVariables(collection.id, copy);
                onClose();
              }}
            >
              Save
            </Button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

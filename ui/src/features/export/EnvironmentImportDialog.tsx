// The "Import environment" dialog: a Postman environment file chosen or
// pasted, brought in whole by `importEnvironment` or not at all.
import { useState } from "react";
import { Dialog } from "radix-ui";
import { X } from "lucide-react";
import clsx from "clsx";
import { IMPORT_LIMIT_BYTES } from "../../core";
import { useStore } from "../../store-react";
import { Button, ErrorLine, IconButton, dialogContent, dialogOverlay, focusRing } from "../../ui";
import { closeShellLayer, useShellLayerOpen } from "../shell";
import { ENVIRONMENT_IMPORT_LAYER } from "./menus";

export { ENVIRONMENT_IMPORT_LAYER };

const TOO_LARGE = "Import is larger than 10 MB.";

function messageOf(e: unknown): string {
  return e instanceof Error && e.message !== "" ? e.message : "Something went wrong.";
}

function ImportEnvironmentBody({ onDone }: { onDone: () => void }) {
  const store = useStore();
  const [text, setText] = useState("");
  const [error, setError] = useState("");
  const [running, setRunning] = useState(false);

  const chooseFile = (file: File | undefined) => {
    if (!file) return;
    if (file.size > IMPORT_LIMIT_BYTES) {
      setError(TOO_LARGE);
      return;
    }
    file.text().then(
      (t) => {
        setText(t);
        setError("");
      },
      (e: unknown) => setError(messageOf(e)),
    );
  };

  const run = async () => {
    setError("");
    setRunning(true);
    try {
      await store.importEnvironment(text);
      onDone();
    } catch (e) {
      setError(messageOf(e));
      setRunning(false);
    }
  };

  return (
    <div className="mt-4 space-y-3">
      <input
        type="file"
        aria-label="Environment file"
        data-testid="environment-file-input"
        accept="application/json,.json"
        className={clsx(
          "block w-full text-sm file:mr-3 file:rounded-md file:border-0 file:bg-slate-100 file:px-3 file:py-1.5 dark:file:bg-slate-800",
          focusRing,
        )}
        onChange={(e) => {
          chooseFile(e.target.files?.[0]);
          e.target.value = "";
        }}
      />
      <label className="block text-sm font-medium">
        Or paste the file
        <textarea
          rows={8}
          value={text}
          onChange={(e) => setText(e.target.value)}
          spellCheck={false}
          className={clsx(
            "mt-1 block w-full resize-y rounded-md border border-slate-300 bg-white px-2 py-1.5 font-mono text-xs dark:border-slate-700 dark:bg-slate-900",
            focusRing,
          )}
        />
      </label>
      <ErrorLine message={error} />
      <div className="flex justify-end">
        <Button variant="primary" disabled={running || text.trim() === ""} onClick={() => void run()}>
          Import
        </Button>
      </div>
    </div>
  );
}

export function EnvironmentImportDialog() {
  const open = useShellLayerOpen(ENVIRONMENT_IMPORT_LAYER);
  const close = () => closeShellLayer(ENVIRONMENT_IMPORT_LAYER);
  return (
    <Dialog.Root open={open} onOpenChange={(o) => !o && close()}>
      <Dialog.Portal>
        <Dialog.Overlay className={dialogOverlay} />
        <Dialog.Content className={clsx(dialogContent, "!w-[min(94vw,34rem)]")}>
          <div className="flex items-start justify-between gap-3">
            <div>
              <Dialog.Title className="text-base font-semibold">Import environment</Dialog.Title>
              <Dialog.Description className="mt-1 text-sm text-slate-600 dark:text-slate-400">
                Postman environment JSON. Secret values stay secret.
              </Dialog.Description>
            </div>
            <Dialog.Close asChild>
              <IconButton label="Close" size="sm">
                <X size={15} />
              </IconButton>
            </Dialog.Close>
          </div>
          {/* Mounted only while open: closing clears the text and the error. */}
          {open && <ImportEnvironmentBody onDone={close} />}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

// The "Import" dialog: a file or a pasted text, a preview checked off the
// interface thread, then the import and its report. It opens empty each time:
// closing unmounts its body, which abandons any preview.
import { useCallback, useEffect, useRef, useState, type DragEvent } from "react";
import { Dialog } from "radix-ui";
import { FileText, Upload, X } from "lucide-react";
import clsx from "clsx";
import { isCancelled, type CatalogImport, type Store } from "../../core";
import { useStore } from "../../store-react";
import { Button, dialogContent, dialogOverlay, focusRing } from "../../ui";
import { importCatalog } from "./catalog";
import { countsLine, fileSizeText, secretsLine } from "./describe";
import { previewImport } from "./preview";
import { IMPORT_SIZE_LIMIT, wholeMessages, type ImportFailure, type ImportSummary } from "./rules";

export const PREVIEW_DELAY_MS = 300;
const ACCEPTED = ".json,.yaml,.yml,.txt,application/json,text/yaml,text/plain";
const UNREADABLE = "This file could not be read.";
// The browser lays out every character of a text field at once: a few
// megabytes hold the window for seconds. A paste longer than this is kept
// aside and only its beginning is shown, read-only.
export const LONG_PASTE = 65_536;
const SHOWN_OF_LONG_PASTE = 2000;

interface ChosenFile {
  name: string;
  size: number;
  /** null when the file is too large to read */
  text: string | null;
}

function messageOf(e: unknown): string {
  return e instanceof Error && e.message !== "" ? e.message : "Something went wrong.";
}

function Failures({ failures, bold }: { failures: readonly ImportFailure[]; bold?: boolean }) {
  return (
    <ul aria-label="Import failures" className="mt-2 max-h-48 space-y-1 overflow-auto text-sm">
      {failures.map((f, i) =>
        bold ? (
          <li key={i}>
            <div className="font-semibold break-words">{f.name}</div>
            <div className="text-slate-600 dark:text-slate-300">{f.reason}</div>
          </li>
        ) : (
          <li key={i} className="break-words text-slate-700 dark:text-slate-300">
            {f.name}: {f.reason}
          </li>
        ),
      )}
    </ul>
  );
}

function PreviewPanel({ preview }: { preview: ImportSummary }) {
  const secrets = secretsLine(preview.counts.secrets);
  return (
    <section aria-label="Import preview" className="mt-3 rounded-lg border border-slate-200 p-3 dark:border-slate-700">
      <h3 className="text-sm font-semibold">{preview.format === "postman" ? "Postman collection" : "cURL"}</h3>
      <p className="mt-1 text-sm">{countsLine(preview.counts)}</p>
      {secrets && <p className="mt-1 text-sm text-slate-600 dark:text-slate-300">{secrets}</p>}
      {preview.failures.length > 0 && <Failures failures={preview.failures} />}
    </section>
  );
}

function ResultView({ result, onDone }: { result: CatalogImport; onDone: () => void }) {
  return (
    <div className="mt-4">
      <p className="text-sm font-medium">
        Imported {result.imported} of {result.total}.
      </p>
      {result.failures.length > 0 ? (
        <Failures failures={result.failures} bold />
      ) : (
        <p className="mt-2 text-sm text-slate-600 dark:text-slate-300">Every item was imported.</p>
      )}
      <div className="mt-5 flex justify-end">
        <Button variant="primary" onClick={onDone} autoFocus>
          Done
        </Button>
      </div>
    </div>
  );
}

function ImportBody({ store }: { store: Store }) {
  const [text, setText] = useState("");
  // Measuring a long text here would cost as much as showing it: the note says only that it is long.
  const longPaste = text.length > LONG_PASTE;
  const [file, setFile] = useState<ChosenFile | null>(null);
  const [dragging, setDragging] = useState(false);
  const [preview, setPreview] = useState<ImportSummary | null>(null);
  const [error, setError] = useState("");
  const [checking, setChecking] = useState(false);
  const [waiting, setWaiting] = useState(false);
  const [importing, setImporting] = useState(false);
  const [result, setResult] = useState<CatalogImport | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const running = useRef<AbortController | null>(null);
  // Each file choice or removal counts, so a read that ends late is ignored.
  const fileTurn = useRef(0);
  const picker = useRef<HTMLInputElement>(null);

  const cancelPreview = useCallback(() => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    running.current?.abort();
    running.current = null;
    setWaiting(false);
  }, []);

  // Closing the dialog unmounts this body: nothing of a preview outlives it.
  useEffect(() => cancelPreview, [cancelPreview]);

  const runPreview = useCallback(
    (body: string) => {
      cancelPreview();
      if (body.trim() === "") {
        setPreview(null);
        setError("");
        setChecking(false);
        return;
      }
      const workspaceId = store.getState().workspaceId;
      if (workspaceId === "") {
        setPreview(null);
        setChecking(false);
        setError(wholeMessages.noWorkspace);
        return;
      }
      const controller = new AbortController();
      running.current = controller;
      setChecking(true);
      previewImport(workspaceId, body, controller.signal).then(
        (summary) => {
          if (running.current !== controller) return;
          running.current = null;
          setPreview(summary);
          setError("");
          setChecking(false);
        },
        (e: unknown) => {
          if (isCancelled(e) || running.current !== controller) return;
          running.current = null;
          setPreview(null);
          setError(messageOf(e));
          setChecking(false);
        },
      );
    },
    [cancelPreview, store],
  );

  const onText = (value: string) => {
    if (file) return;
    setText(value);
    setResult(null);
    cancelPreview();
    if (value.trim() === "") {
      setPreview(null);
      setError("");
      setChecking(false);
      return;
    }
    setWaiting(true);
    timer.current = setTimeout(() => {
      timer.current = null;
      setWaiting(false);
      runPreview(value);
    }, PREVIEW_DELAY_MS);
  };

  const onFile = (chosen: File | undefined) => {
    setDragging(false);
    if (!chosen) return;
    setResult(null);
    const turn = ++fileTurn.current;
    // A preview of the earlier text would finish after this choice: it is dropped.
    cancelPreview();
    setChecking(false);
    if (chosen.size > IMPORT_SIZE_LIMIT) {
      setFile({ name: chosen.name, size: chosen.size, text: null });
      setPreview(null);
      setChecking(false);
      setError(wholeMessages.tooLarge);
      return;
    }
    chosen.text().then(
      (body) => {
        if (fileTurn.current !== turn) return;
        setFile({ name: chosen.name, size: chosen.size, text: body });
        runPreview(body);
      },
      () => {
        if (fileTurn.current !== turn) return;
        cancelPreview();
        setFile(null);
        setPreview(null);
        setChecking(false);
        setError(UNREADABLE);
      },
    );
  };

  const onRemove = () => {
    fileTurn.current++;
    setFile(null);
    setError("");
    runPreview(text);
  };

  const onImport = async () => {
    if (!preview) return;
    const body = file?.text ?? text;
    setError("");
    setImporting(true);
    try {
      // Let "Importing…" paint before the work holds the thread.
      await new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done, 0)));
      const made = await store.importCatalog(body);
      setText("");
      setFile(null);
      setPreview(null);
      setResult(made);
    } catch (e) {
      setError(messageOf(e));
    } finally {
      setImporting(false);
    }
  };

  const dragProps = {
    onDragEnter: (e: DragEvent) => {
      e.preventDefault();
      setDragging(true);
    },
    onDragOver: (e: DragEvent) => {
      e.preventDefault();
      e.dataTransfer.dropEffect = "copy";
      setDragging(true);
    },
    onDragLeave: (e: DragEvent) => {
      // Moving onto a child is no leaving.
      if (e.relatedTarget instanceof Node && e.currentTarget.contains(e.relatedTarget)) return;
      setDragging(false);
    },
    onDrop: (e: DragEvent) => {
      e.preventDefault();
      onFile(e.dataTransfer.files[0]);
    },
  };

  if (result) return <ResultView result={result} onDone={() => store.setImport(false)} />;
  const canImport = preview !== null && !checking && !waiting && !importing;
  return (
    <>
      <div
        data-testid="import-drop-zone"
        data-dragging={dragging || undefined}
        className={clsx(
          "mt-4 flex min-h-24 flex-col items-center justify-center gap-2 rounded-lg border-2 border-dashed p-4 text-center text-sm",
          dragging
            ? "border-indigo-500 bg-indigo-50 text-indigo-800 dark:bg-indigo-500/10 dark:text-indigo-200"
            : "border-slate-300 text-slate-600 dark:border-slate-700 dark:text-slate-300",
        )}
        {...dragProps}
      >
        {dragging ? (
          <span>Drop to import</span>
        ) : file ? (
          <div className="flex w-full items-center gap-2">
            <FileText className="size-4 shrink-0" aria-hidden />
            <span
              className="min-w-0 flex-1 truncate text-left font-medium text-slate-800 dark:text-slate-100"
              title={file.name}
            >
              {file.name}
            </span>
            <span className="shrink-0 tabular-nums">{fileSizeText(file.size)}</span>
            <Button size="sm" variant="ghost" onClick={onRemove}>
              <X className="size-3.5" aria-hidden />
              Remove
            </Button>
          </div>
        ) : (
          <>
            <Upload className="size-5" aria-hidden />
            <span>Drop a .json or .txt file</span>
            <Button size="sm" onClick={() => picker.current?.click()}>
              Choose file
            </Button>
          </>
        )}
        <input
          ref={picker}
          type="file"
          accept={ACCEPTED}
          className="hidden"
          data-testid="import-file-input"
          onChange={(e) => {
            onFile(e.target.files?.[0]);
            e.target.value = "";
          }}
        />
      </div>
      <label className="mt-4 block text-sm font-medium text-slate-700 dark:text-slate-300" htmlFor="import-paste">
        Paste
      </label>
      <textarea
        id="import-paste"
        rows={6}
        spellCheck={false}
        placeholder="Paste JSON or a cURL command"
        disabled={file !== null}
        readOnly={longPaste}
        value={file ? "" : longPaste ? `${text.slice(0, SHOWN_OF_LONG_PASTE)}…` : text}
        onChange={(e) => onText(e.target.value)}
        onPaste={(e) => {
          const pasted = e.clipboardData.getData("text");
          const area = e.currentTarget;
          if (longPaste || text.length - (area.selectionEnd - area.selectionStart) + pasted.length <= LONG_PASTE)
            return;
          // Kept out of the field: the text goes straight to the preview.
          e.preventDefault();
          onText(text.slice(0, area.selectionStart) + pasted + text.slice(area.selectionEnd));
        }}
        className={clsx(
          "mt-1.5 w-full resize-y rounded-md border border-slate-300 bg-white p-2 font-mono text-[13px] text-slate-900 placeholder:text-slate-500 disabled:opacity-50 dark:border-slate-700 dark:bg-slate-950 dark:text-slate-100 dark:placeholder:text-slate-400",
          "focus:border-indigo-500 focus:ring-2 focus:ring-indigo-500/30 focus:outline-none",
          focusRing,
        )}
      />
      {longPaste && !file && (
        <div className="mt-1.5 flex items-center gap-2 text-sm text-slate-600 dark:text-slate-300">
          <span className="min-w-0 flex-1">This text is long: only its beginning is shown.</span>
          <Button size="sm" variant="ghost" onClick={() => onText("")}>
            Clear
          </Button>
        </div>
      )}
      {checking && (
        <p role="status" className="mt-2 text-sm text-slate-600 dark:text-slate-300">
          Checking this import…
        </p>
      )}
      {error && (
        <p role="alert" className="mt-2 text-sm text-red-600 dark:text-red-400">
          {error}
        </p>
      )}
      {preview && <PreviewPanel preview={preview} />}
      <div className="mt-5 flex justify-end gap-2">
        <Dialog.Close asChild>
          <Button>Cancel</Button>
        </Dialog.Close>
        <Button variant="primary" disabled={!canImport} onClick={() => void onImport()}>
          {importing ? "Importing…" : "Import"}
        </Button>
      </div>
    </>
  );
}

/** The shell's import layer: the dialog, and the importer behind the store's operation. */
export function ImportDialog() {
  const store = useStore();
  const open = useStore((s) => s.importOpen);
  useEffect(() => store.setImporters({ importCatalog }), [store]);
  if (!open) return null;
  return (
    <Dialog.Root open onOpenChange={(o) => !o && store.setImport(false)}>
      <Dialog.Portal>
        <Dialog.Overlay className={dialogOverlay} />
        <Dialog.Content className={clsx(dialogContent, "flex max-h-[90vh] w-[min(94vw,36rem)] flex-col overflow-auto")}>
          <Dialog.Title className="text-base font-semibold">Import</Dialog.Title>
          <Dialog.Description className="mt-1 text-sm text-slate-600 dark:text-slate-300">
            Drop a file or paste a Postman v2.1 collection or one cURL command. Nothing is saved until you import.
          </Dialog.Description>
          <ImportBody store={store} />
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

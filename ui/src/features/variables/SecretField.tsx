import { useState } from "react";
import { Eye, EyeOff, RotateCcw, X } from "lucide-react";
import clsx from "clsx";
import { Button, ConfirmDialog, IconButton, TextInput } from "../../ui";
import {
  isSingleReference,
  rememberCleared,
  showsSavedValue,
  typedSecret,
  undoClear,
  type SecretChange,
  type SecretInputs,
} from "./secret";

export interface SecretFieldProps extends SecretInputs {
  label: string;
  placeholder: string;
  /** names the field's owner (tab and field, or owner id and row), which keeps what Undo puts back */
  owner: string;
  onChange: (change: SecretChange) => void;
  className?: string;
}

export function SecretField({ label, placeholder, owner, onChange, className, ...record }: SecretFieldProps) {
  const [replacing, setReplacing] = useState(false);
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [shown, setShown] = useState(false);
  const edit = record.secretEdit ?? "keep";

  const clearButton =
    record.hasValue && edit !== "clear" ? (
      <Button size="sm" variant="ghost" aria-label={`Clear ${label}`} onClick={() => setConfirmOpen(true)}>
        <X size={13} />
        Clear
      </Button>
    ) : null;

  const confirm = (
    <ConfirmDialog
      open={confirmOpen}
      onOpenChange={setConfirmOpen}
      title="Clear this secret?"
      text="The saved value is removed when you save this request."
      button="Clear secret"
      onConfirm={() => {
        rememberCleared(owner, { value: record.value, secretEdit: edit });
        setReplacing(false);
        onChange({ value: "", secretEdit: "clear" });
      }}
    />
  );

  if (showsSavedValue(record, replacing)) {
    return (
      <div className={clsx("flex min-w-0 items-center gap-1", className)}>
        <span
          role="textbox"
          aria-readonly="true"
          aria-label={label}
          className="flex h-8 min-w-0 flex-1 items-center rounded-md border border-dashed border-slate-300 px-2 font-mono text-[13px] tracking-widest text-slate-500 dark:border-slate-700 dark:text-slate-400"
        >
          •••• saved
        </span>
        <Button size="sm" onClick={() => setReplacing(true)}>
          Replace
        </Button>
        {clearButton}
        {confirm}
      </div>
    );
  }

  const text = edit === "clear" ? "" : (record.value ?? "");
  const reference = isSingleReference(text);
  const visible = reference || shown;
  return (
    <div className={clsx("flex min-w-0 items-center gap-1", className)}>
      <TextInput
        mono
        aria-label={label}
        placeholder={placeholder}
        type={visible ? "text" : "password"}
        autoComplete="off"
        spellCheck={false}
        autoFocus={replacing}
        value={text}
        onChange={(e) => {
          const t = e.target.value;
          if (t === "") setReplacing(false);
          onChange(typedSecret(t, record.secretOriginal));
        }}
      />
      {!reference && (
        <IconButton size="sm" label={shown ? "Hide secret" : "Reveal secret"} onClick={() => setShown((s) => !s)}>
          {shown ? <EyeOff size={14} /> : <Eye size={14} />}
        </IconButton>
      )}
      {edit === "clear" && (
        <Button
          size="sm"
          variant="ghost"
          onClick={() => {
            setReplacing(false);
            onChange(undoClear(owner, record.secretOriginal));
          }}
        >
          <RotateCcw size={13} />
          Undo
        </Button>
      )}
      {clearButton}
      {confirm}
    </div>
  );
}

import { Eye, EyeOff, X } from "lucide-react";
import clsx from "clsx";
import type { Variable } from "../../core/documents";
import { CheckBox, IconButton, TextInput, Tip, toast } from "../../ui";
import { SecretField } from "./SecretField";

export const secretTip = "Secret values are hidden from the screen and encrypted on this computer.";
export const variableHint =
  "Use a {{variable}} instead of pasting a token. Secret variables are encrypted on this computer.";
export const clearRefused = "Enter a new value to store this variable in the clear.";

export interface VariableTableProps {
  variables: Variable[];
  onChange: (variables: Variable[]) => void;
  ownerId: string;
  revealed: string | null;
  onReveal: (key: string | null) => void;
}

const blankVariable = (): Variable => ({ key: "", value: "", enabled: true, secret: false, hasValue: false });

function hasEditState(v: Variable): boolean {
  return v.secretOriginal !== undefined || v.hasValue || v.secretEdit !== undefined;
}

export function VariableTable({ variables, onChange, ownerId, revealed, onReveal }: VariableTableProps) {
  const rows = [...variables, blankVariable()];
  const put = (index: number, next: Variable) => {
    const list = variables.slice();
    if (index >= variables.length) list.push(next);
    else list[index] = next;
    onChange(list);
  };

  return (
    <div className="min-w-0">
      <div role="table" aria-label="Variables" className="w-full text-sm">
        <div
          role="row"
          className="grid grid-cols-[2rem_minmax(0,1fr)_minmax(0,1.4fr)_4rem_2rem_2rem] items-center gap-2 border-b border-slate-200 px-1 pb-1.5 text-xs font-medium text-slate-500 dark:border-slate-800 dark:text-slate-400"
        >
          <span role="columnheader">
            <span className="sr-only">Enabled</span>
          </span>
          <span role="columnheader">Key</span>
          <span role="columnheader">Value</span>
          <span role="columnheader" className="text-center">
            <Tip content={secretTip}>
              <span>Secret</span>
            </Tip>
          </span>
          <span />
          <span role="columnheader">
            <span className="sr-only">Remove</span>
          </span>
        </div>
        {rows.map((v, index) => {
          const isBlank = index >= variables.length;
          const revealKey = `${ownerId}:${index}`;
          const isRevealed = revealed === revealKey;
          const editState = v.secret && hasEditState(v);
          let valueCell;
          if (editState) {
            valueCell = (
              <SecretField
                label={v.key || "Value"}
                placeholder="{{secret}}"
                owner={revealKey}
                value={v.value}
                hasValue={v.hasValue}
                secretEdit={v.secretEdit}
                secretOriginal={v.secretOriginal}
                onChange={(c) => put(index, { ...v, value: c.value, secretEdit: c.secretEdit })}
              />
            );
          } else if (v.secret && !isRevealed && !isBlank && (v.value ?? "") !== "") {
            valueCell = <span className="px-2 font-mono tracking-widest text-slate-500 dark:text-slate-400">••••</span>;
          } else {
            valueCell = (
              <TextInput
                mono
                aria-label="Value"
                spellCheck={false}
                placeholder={v.secret ? "{{secret}}" : undefined}
                value={v.value ?? ""}
                onChange={(e) => {
                  const t = e.target.value;
                  put(index, v.secret ? { ...v, value: t, secretEdit: t === "" ? "keep" : "set" } : { ...v, value: t });
                }}
              />
            );
          }
          return (
            <div
              role="row"
              key={index}
              className={clsx(
                "grid grid-cols-[2rem_minmax(0,1fr)_minmax(0,1.4fr)_4rem_2rem_2rem] items-center gap-2 border-b border-slate-100 px-1 py-1 dark:border-slate-800/70",
                !v.enabled && "opacity-50",
              )}
            >
              <span role="cell" className="flex justify-center">
                <CheckBox
                  label={v.key ? `Enable ${v.key}` : "Enable variable"}
                  checked={v.enabled}
                  onChange={(enabled) => put(index, { ...v, enabled })}
                />
              </span>
              <span role="cell" className="min-w-0">
                <TextInput
                  mono
                  aria-label="Key"
                  spellCheck={false}
                  value={v.key}
                  onChange={(e) => put(index, { ...v, key: e.target.value })}
                />
              </span>
              <span role="cell" className="min-w-0">
                {valueCell}
              </span>
              <span role="cell" className="flex justify-center">
                <Tip content={secretTip}>
                  <span className="inline-flex">
                    <CheckBox
                      label={v.key ? `Secret ${v.key}` : "Secret"}
                      checked={v.secret}
                      onChange={(secret) => {
                        if (!secret && v.secret && v.hasValue && v.value === null && v.secretEdit !== "set") {
                          toast.error(clearRefused);
                          return;
                        }
                        const empty = (v.value ?? "") === "";
                        put(index, {
                          ...v,
                          secret,
                          secretEdit: secret && empty ? "keep" : "set",
                          secretOriginal: v.secretOriginal ?? null,
                        });
                        if (!secret && isRevealed) onReveal(null);
                      }}
                    />
                  </span>
                </Tip>
              </span>
              <span role="cell" className="flex justify-center">
                {v.secret && !hasEditState(v) && !isBlank && (
                  <IconButton
                    size="sm"
                    label={isRevealed ? "Hide secret" : "Reveal secret"}
                    onClick={() => onReveal(isRevealed ? null : revealKey)}
                  >
                    {isRevealed ? <EyeOff size={14} /> : <Eye size={14} />}
                  </IconButton>
                )}
              </span>
              <span role="cell" className="flex justify-center">
                {index < variables.length && (
                  <IconButton
                    size="sm"
                    label={v.key ? `Remove ${v.key}` : "Remove variable"}
                    onClick={() => onChange(variables.filter((_, i) => i !== index))}
                  >
                    <X size={14} />
                  </IconButton>
                )}
              </span>
            </div>
          );
        })}
      </div>
      <p className="mt-3 text-xs text-slate-500 dark:text-slate-400">{variableHint}</p>
    </div>
  );
}

// Parameters, headers and form bodies: one line per row and always one empty line more.
import clsx from "clsx";
import { cutDescription, type KeyValueRow } from "../../core";
import { X } from "lucide-react";
import { CheckBox, IconButton, TextInput, Tip } from "../../ui";

const blankRow = (): KeyValueRow => ({ key: "", value: "", enabled: true });

export function KeyValueTable({
  rows,
  onChange,
  label,
}: {
  rows: KeyValueRow[];
  onChange: (rows: KeyValueRow[]) => void;
  label: string;
}) {
  const lines = [...rows, blankRow()];
  const put = (index: number, patch: Partial<KeyValueRow>) => {
    const next = rows.slice();
    const base = index < rows.length ? (rows[index] as KeyValueRow) : blankRow();
    next[index] = { ...base, ...patch };
    onChange(next);
  };
  const remove = (index: number) => onChange(rows.filter((_, i) => i !== index));
  const grid =
    "grid grid-cols-[1.75rem_minmax(0,1fr)_minmax(0,1.3fr)_1.75rem] sm:grid-cols-[1.75rem_minmax(0,1fr)_minmax(0,1.3fr)_minmax(0,1fr)_1.75rem] items-center gap-1.5";
  return (
    <div role="table" aria-label={label} className="text-sm">
      <div
        role="row"
        className={clsx(grid, "hidden px-1 pb-1 text-xs font-medium text-slate-500 sm:grid dark:text-slate-400")}
      >
        <span role="columnheader">
          <span className="sr-only">Enabled</span>
        </span>
        <span role="columnheader">Key</span>
        <span role="columnheader">Value</span>
        <span role="columnheader">Description</span>
        <span role="columnheader">
          <span className="sr-only">Remove</span>
        </span>
      </div>
      {lines.map((row, index) => (
        <div role="row" key={index} className={clsx(grid, "px-1 py-0.5", !row.enabled && "opacity-50")}>
          <span role="cell" className="flex justify-center">
            <CheckBox
              label={row.key ? `Enable ${row.key}` : "Enable row"}
              checked={row.enabled}
              onChange={(enabled) => put(index, { enabled })}
            />
          </span>
          <span role="cell" className="min-w-0">
            <Tip content={row.key.length > 24 ? row.key : null}>
              <TextInput
                mono
                aria-label="Key"
                placeholder="Key"
                spellCheck={false}
                value={row.key}
                onChange={(e) => put(index, { key: e.target.value })}
              />
            </Tip>
          </span>
          <span role="cell" className="min-w-0">
            <Tip content={row.value.length > 32 ? row.value : null}>
              <TextInput
                mono
                aria-label="Value"
                placeholder="Value"
                spellCheck={false}
                value={row.value}
                onChange={(e) => put(index, { value: e.target.value })}
              />
            </Tip>
          </span>
          <span role="cell" className="hidden min-w-0 sm:block">
            <Tip content={(row.description ?? "").length > 28 ? row.description : null}>
              <TextInput
                aria-label="Description"
                placeholder="Description"
                value={row.description ?? ""}
                onChange={(e) => put(index, { description: cutDescription(e.target.value) })}
              />
            </Tip>
          </span>
          <span role="cell" className="flex justify-center">
            {/* The trailing blank line is where a new row starts: nothing to remove. */}
            {index < rows.length && (
              <IconButton size="sm" label={row.key ? `Remove ${row.key}` : "Remove row"} onClick={() => remove(index)}>
                <X size={14} />
              </IconButton>
            )}
          </span>
        </div>
      ))}
    </div>
  );
}

// The pure rules of a secret field: what typing does to the record, when the
// saved value is shown as hidden, and what counts as a single variable reference.
import type { SecretEdit } from "../../core/documents";

export interface SecretInputs {
  value: string | null;
  hasValue: boolean;
  secretEdit?: SecretEdit;
  secretOriginal?: string | null;
}

export interface SecretChange {
  value: string | null;
  secretEdit: SecretEdit;
}

export function typedSecret(t: string, secretOriginal: string | null | undefined): SecretChange {
  const original = secretOriginal ?? null;
  if (t === "") return { value: original, secretEdit: "keep" };
  if (original !== null && t === original) return { value: original, secretEdit: "keep" };
  return { value: t, secretEdit: "set" };
}

export function showsSavedValue(r: SecretInputs, replacing: boolean): boolean {
  const edit = r.secretEdit ?? "keep";
  return (
    r.hasValue &&
    edit !== "set" &&
    edit !== "clear" &&
    (r.secretOriginal ?? null) === null &&
    r.value === null &&
    !replacing
  );
}

const singleReference = /^\{\{\s*[A-Za-z_][A-Za-z0-9_.-]{0,127}\s*\}\}$/;

export function isSingleReference(text: string): boolean {
  return singleReference.test(text);
}

// What "Clear secret" replaced, by the field's owner (a tab's auth, a variable
// row), so that Undo still has it after the field was built again: leaving the
// Auth part, another tab or another mode rebuilds the widget. Kept in memory
// only, like the draft's secret value itself until it is saved and sealed.
const cleared = new Map<string, SecretChange>();

export function rememberCleared(owner: string, before: SecretChange): void {
  cleared.set(owner, before);
}

/** The change that undoes the Clear of the owner's field, falling back to the original value. */
export function undoClear(owner: string, secretOriginal: string | null | undefined): SecretChange {
  const before = cleared.get(owner);
  cleared.delete(owner);
  return before ?? { value: secretOriginal ?? null, secretEdit: "keep" };
}

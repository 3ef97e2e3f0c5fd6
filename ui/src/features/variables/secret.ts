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
  return r.hasValue && edit !== "set" && edit !== "clear" && (r.secretOriginal ?? null) === null && r.value === null && !replacing;
}

const singleReference = /^\{\{\s*[A-Za-z_][A-Za-z0-9_.-]{0,127}\s*\}\}$/;

export function isSingleReference(text: string): boolean {
  return singleReference.test(text);
}

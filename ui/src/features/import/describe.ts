// The texts the import dialog shows for a file and a preview.
import type { ImportCounts } from "./rules";

export function fileSizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1_048_576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1_048_576).toFixed(1)} MB`;
}

function counted(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

/** "3 requests, 1 folder in Shop": the non-zero counts, then the collection. */
export function countsLine(counts: ImportCounts): string {
  const numbers = [
    counts.requests > 0 ? counted(counts.requests, "request", "requests") : "",
    counts.folders > 0 ? counted(counts.folders, "folder", "folders") : "",
    counts.variables > 0 ? counted(counts.variables, "variable", "variables") : "",
  ]
    .filter((p) => p !== "")
    .join(", ");
  const where = counts.collections.length > 0 ? `in ${counts.collections.join(", ")}` : "";
  return [numbers, where].filter((p) => p !== "").join(" ");
}

export function secretsLine(secrets: readonly string[]): string {
  return secrets.length === 0 ? "" : `Secrets are encrypted and not shown here: ${secrets.join(", ")}.`;
}

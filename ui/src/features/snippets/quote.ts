// Writing values in the languages of the snippets.

/** Between single quotes; a single quote inside closes, escapes and reopens. */
export function shellQuote(text: string): string {
  return `'${text.replace(/'/g, "'\\''")}'`;
}

/** The compact JSON form. */
export function jsonText(value: unknown): string {
  return JSON.stringify(value);
}

/** A Python expression for a parsed JSON value. */
export function pythonLiteral(value: unknown): string {
  if (value === null || value === undefined) return "None";
  if (value === true) return "True";
  if (value === false) return "False";
  if (typeof value === "number") return Number.isFinite(value) ? String(value) : "None";
  if (typeof value === "string") return jsonText(value);
  if (Array.isArray(value)) return `[${value.map(pythonLiteral).join(", ")}]`;
  if (typeof value === "object") {
    const entries = Object.entries(value as Record<string, unknown>);
    return `{${entries.map(([k, v]) => `${jsonText(k)}: ${pythonLiteral(v)}`).join(", ")}}`;
  }
  return "None";
}

/**
 * A Python text that goes on the wire as UTF-8: the library writes a plain
 * text as Latin-1, so anything beyond ASCII is handed over as bytes.
 */
export function pythonWireText(text: string): string {
  const ascii = [...text].every((ch) => ch.charCodeAt(0) < 0x80);
  return ascii ? jsonText(text) : `${jsonText(text)}.encode()`;
}

// Filling variables for a snippet: like the send's filling, except that a
// secret never lands in the text. A filled text is kept as pieces, so later
// steps can encode what is known and leave what the user must still supply
// readable.
import type { Variable } from "../../core";

export type Piece =
  /** known text */
  | { kind: "text"; text: string }
  /** "<SECRET:name>": a value the snippet may not show */
  | { kind: "secret"; text: string }
  /** a reference no enabled variable answers, kept as written */
  | { kind: "reference"; text: string };

export type Filled = Piece[];

export function placeholder(name: string): string {
  return `<SECRET:${name}>`;
}

/** The send's reference pattern, so every reference it fills is filled here too. */
function referencePattern(): RegExp {
  return /\{\{\s*([^{}]+?)\s*\}\}/g;
}

const WHOLE_REFERENCE = /^\{\{\s*([^{}]+?)\s*\}\}$/;

// The send stops at this depth with an error; here the reference is kept as written.
const NESTING_LIMIT = 16;

export function joined(filled: Filled): string {
  return filled.map((p) => p.text).join("");
}

export function isKnown(filled: Filled): boolean {
  return filled.every((p) => p.kind === "text");
}

export function textPiece(text: string): Filled {
  return text === "" ? [] : [{ kind: "text", text }];
}

function push(out: Filled, piece: Piece): void {
  if (piece.text === "") return;
  const last = out[out.length - 1];
  if (last && last.kind === "text" && piece.kind === "text") last.text += piece.text;
  else out.push({ ...piece });
}

export interface SnippetFiller {
  fill(text: string): Filled;
  /** An authentication secret: one whole reference is filled, anything else becomes the placeholder of `field`. */
  secret(text: string | null, field: "token" | "password" | "value"): Filled;
}

/** Variables in list order (environment first, then collection); the first enabled one of a key answers. */
export function createSnippetFiller(variables: readonly Variable[]): SnippetFiller {
  const table = new Map<string, Variable>();
  for (const v of variables) if (v.enabled && !table.has(v.key)) table.set(v.key, v);

  const fillAt = (text: string, depth: number, out: Filled): void => {
    let last = 0;
    for (const m of text.matchAll(referencePattern())) {
      push(out, { kind: "text", text: text.slice(last, m.index) });
      last = m.index + m[0].length;
      const raw = m[1] ?? "";
      const name = raw.trim() === "" ? raw : raw.trim();
      const found = table.get(name);
      if (!found || depth >= NESTING_LIMIT) push(out, { kind: "reference", text: m[0] });
      else if (found.secret || (found.value ?? "") === "") push(out, { kind: "secret", text: placeholder(name) });
      else fillAt(found.value ?? "", depth + 1, out);
    }
    push(out, { kind: "text", text: text.slice(last) });
  };

  const fill = (text: string): Filled => {
    const out: Filled = [];
    fillAt(text, 0, out);
    return out;
  };

  return {
    fill,
    secret(text, field) {
      const value = text ?? "";
      if (value === "") return [];
      if (WHOLE_REFERENCE.test(value)) return fill(value);
      return [{ kind: "secret", text: placeholder(field) }];
    },
  };
}

/**
 * Percent-encodes the known pieces with `encode`; placeholders and kept
 * references stay as they are, so the user can still find and replace them.
 */
export function encodePieces(filled: Filled, encode: (text: string) => string): Filled {
  return filled.map((p) => (p.kind === "text" ? { kind: "text", text: encode(p.text) } : p));
}

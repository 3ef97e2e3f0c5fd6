// Whether a text is a cURL command: what the URL field asks on every paste
// and keystroke, so it stays out of the parser's chunk.

/** The first line that holds a command: blank lines, comments and a "$ " prompt are passed over. */
function commandLine(text: string): string {
  // Line by line up to the first one that counts: a large pasted text is
  // not split whole.
  for (let start = 0; start < text.length;) {
    const end = text.indexOf("\n", start);
    const t = text.slice(start, end < 0 ? text.length : end).trim();
    start = end < 0 ? text.length : end + 1;
    if (t === "" || t.startsWith("#") || t.startsWith("::") || /^rem(\s|$)/i.test(t)) continue;
    return t.replace(/^\$\s+/, "");
  }
  return "";
}

/** True when the text's first word is curl or curl.exe (quotes around it allowed). */
export function looksLikeCurlCommand(text: string): boolean {
  const line = commandLine(text);
  if (line === "") return false;
  let word = /^\S*/.exec(line)?.[0] ?? "";
  if (word.startsWith("'") || word.startsWith('"')) word = word.slice(1);
  if (word.endsWith("'") || word.endsWith('"')) word = word.slice(0, -1);
  const lower = word.toLowerCase();
  return lower === "curl" || lower === "curl.exe";
}

/** The URL field's test: the text starts with "curl" and a white-space character. */
export function isCurlInUrlField(text: string): boolean {
  return /^curl\s/i.test(text.trim());
}

// Splits the first command of a pasted text into words, the way the shell the
// text was copied for would: a POSIX shell (bash, zsh) or Windows cmd.exe
// handing its line to a program's C runtime. Nothing is expanded or run.

export type Shell = "posix" | "cmd";

export interface SplitCommand {
  shell: Shell;
  /** The words of the first command; empty when the text holds none. */
  words: string[];
  /** What follows the end of the first command, trimmed ("" when nothing does). */
  trailing: string;
}

/**
 * cmd when the text uses its escapes (a caret before a quote or at a line's
 * end), or calls curl.exe without any single quote (which cmd would pass on
 * as they stand); a backslash at a line's end is the POSIX continuation and
 * wins.
 */
export function detectShell(text: string): Shell {
  if (/\\[ \t]*\r?\n/.test(text)) return "posix";
  if (/\^"|\^[ \t]*\r?\n/.test(text)) return "cmd";
  return /^\s*"?curl\.exe\b/im.test(text) && !text.includes("'") ? "cmd" : "posix";
}

/** The words of the first command of the text, or null when a quote is left open. */
export function splitCommand(text: string, shell: Shell = detectShell(text)): SplitCommand | null {
  const out = shell === "cmd" ? splitCmd(text) : splitPosix(text);
  if (!out) return null;
  return { shell, words: out.words, trailing: meaningful(out.rest, shell) };
}

/** The rest of the text, less blank lines and comments; "" when nothing else is left. */
function meaningful(rest: string, shell: Shell): string {
  const lines = rest.split(/\r?\n/).filter((line) => {
    const t = line.trim();
    if (t === "") return false;
    if (shell === "posix") return !t.startsWith("#");
    return !/^(rem(\s|$)|::)/i.test(t);
  });
  return lines.join("\n").trim();
}

interface Raw {
  words: string[];
  rest: string;
}

// A no-break space, as copies from web pages have between words, counts as a blank.
const BLANK = new Set([" ", "\t", "\r", "\f", "\v", "\u00a0"]);

// ---------------------------------------------------------------- POSIX

const ANSI_SIMPLE: Record<string, number> = {
  a: 7,
  b: 8,
  e: 27,
  E: 27,
  f: 12,
  n: 10,
  r: 13,
  t: 9,
  v: 11,
  "\\": 92,
  "'": 39,
  '"': 34,
  "?": 63,
};

function isHex(c: string | undefined): boolean {
  return c !== undefined && /^[0-9A-Fa-f]$/.test(c);
}

/**
 * Reads a $'…' word part starting after the opening quote; returns the text
 * and the index after the closing quote, or null when it is not closed.
 * Escapes that give bytes (\xHH, \nnn) are gathered and read as UTF-8.
 */
function readAnsi(text: string, start: number): { value: string; end: number } | null {
  let out = "";
  // Bytes from \xHH and \nnn escapes, read as UTF-8 once a run of them ends.
  let bytes: number[] = [];
  const flush = () => {
    if (bytes.length === 0) return;
    out += new TextDecoder().decode(new Uint8Array(bytes));
    bytes = [];
  };
  // ASCII bytes stand for themselves; only higher ones wait for the rest of
  // their character.
  const byte = (b: number) => {
    if (b < 0x80) {
      flush();
      out += String.fromCharCode(b);
    } else bytes.push(b);
  };
  const literal = /[^\\']+/y;
  let i = start;
  while (i < text.length) {
    literal.lastIndex = i;
    const run = literal.exec(text);
    if (run) {
      flush();
      out += run[0];
      i += run[0].length;
      continue;
    }
    if (text[i] === "'") {
      flush();
      return { value: out, end: i + 1 };
    }
    const e = text[i + 1];
    if (e === undefined) return null;
    if (e in ANSI_SIMPLE) {
      byte(ANSI_SIMPLE[e] as number);
      i += 2;
    } else if (e === "x" && isHex(text[i + 2])) {
      let j = i + 2;
      let hex = "";
      while (hex.length < 2 && isHex(text[j])) hex += text[j++];
      byte(parseInt(hex, 16));
      i = j;
    } else if ((e === "u" || e === "U") && isHex(text[i + 2])) {
      const max = e === "u" ? 4 : 8;
      let j = i + 2;
      let hex = "";
      while (hex.length < max && isHex(text[j])) hex += text[j++];
      const cp = parseInt(hex, 16);
      flush();
      out += cp <= 0x10ffff && (cp < 0xd800 || cp > 0xdfff) ? String.fromCodePoint(cp) : "\ufffd";
      i = j;
    } else if (/^[0-7]$/.test(e)) {
      let j = i + 1;
      let oct = "";
      while (oct.length < 3 && /^[0-7]$/.test(text[j] ?? "")) oct += text[j++];
      byte(parseInt(oct, 8) & 0xff);
      i = j;
    } else if (e === "c" && text[i + 2] !== undefined) {
      byte((text[i + 2] as string).charCodeAt(0) & 0x1f);
      i += 3;
    } else {
      // An unknown escape stands as written.
      flush();
      out += "\\" + e;
      i += 2;
    }
  }
  return null;
}

// Runs of characters with no meaning to the shell, taken at once.
const DOUBLE_RUN = /[^"\\$]+/y;
// $NAME and ${NAME}: the shell would put an environment variable there; the
// request gets a {{NAME}} reference to fill from Pelkan's variables instead.
const SHELL_VARIABLE = /\$(?:([A-Za-z_][A-Za-z0-9_]*)|\{([A-Za-z_][A-Za-z0-9_]*)\})/y;

function shellVariable(text: string, at: number): { reference: string; length: number } | null {
  SHELL_VARIABLE.lastIndex = at;
  const m = SHELL_VARIABLE.exec(text);
  return m ? { reference: `{{${m[1] ?? m[2]}}}`, length: m[0].length } : null;
}
const PLAIN_RUN = /[^ \t\r\f\v\u00a0\n'"\\$;&|<>]+/y;
const TRAILING_BLANKS = /[ \t]+\r?\n/y;

function splitPosix(text: string): Raw | null {
  const words: string[] = [];
  let word = "";
  let started = false; // the word has characters or a quote
  let dropNext = false; // the next word is a redirection's target
  let i = 0;
  const endWord = () => {
    if (started) {
      if (dropNext) dropNext = false;
      else words.push(word);
    }
    word = "";
    started = false;
  };
  // An operator or line break ends the first command once it has words.
  const endCommand = (at: number): Raw | null => {
    endWord();
    if (words.length > 0) return { words, rest: text.slice(at) };
    return null;
  };
  while (i < text.length) {
    const c = text[i] as string;
    if (c === "\\") {
      const n = text[i + 1];
      // Blanks after a line's last backslash (a copy from a web page often
      // has them) would make bash end the command there; they are read as
      // the continuation that was meant.
      TRAILING_BLANKS.lastIndex = i + 1;
      const blanks = n === " " || n === "\t" ? TRAILING_BLANKS.exec(text) : null;
      if (blanks) i += 1 + blanks[0].length;
      else if (n === "\n") i += 2;
      else if (n === "\r" && text[i + 2] === "\n") i += 3;
      else if (n === undefined) i += 1;
      else {
        word += n;
        started = true;
        i += 2;
      }
    } else if (c === "'") {
      const close = text.indexOf("'", i + 1);
      if (close < 0) return null;
      word += text.slice(i + 1, close);
      started = true;
      i = close + 1;
    } else if (c === "$" && text[i + 1] === "'") {
      const r = readAnsi(text, i + 2);
      if (!r) return null;
      word += r.value;
      started = true;
      i = r.end;
    } else if (c === '"' || (c === "$" && text[i + 1] === '"')) {
      i += c === "$" ? 2 : 1;
      started = true;
      let closed = false;
      while (i < text.length) {
        DOUBLE_RUN.lastIndex = i;
        const run = DOUBLE_RUN.exec(text);
        if (run) {
          word += run[0];
          i += run[0].length;
          continue;
        }
        const d = text[i] as string;
        const variable = d === "$" ? shellVariable(text, i) : null;
        if (variable) {
          word += variable.reference;
          i += variable.length;
          continue;
        }
        if (d === '"') {
          closed = true;
          i += 1;
          break;
        }
        if (d === "\\") {
          const n = text[i + 1];
          if (n === '"' || n === "\\" || n === "$" || n === "`") {
            word += n;
            i += 2;
            continue;
          }
          if (n === "\n") {
            i += 2;
            continue;
          }
          if (n === "\r" && text[i + 2] === "\n") {
            i += 3;
            continue;
          }
        }
        word += d;
        i += 1;
      }
      if (!closed) return null;
    } else if (BLANK.has(c)) {
      endWord();
      i += 1;
    } else if (c === "\n" || c === ";" || c === "&" || c === "|") {
      const done = endCommand(i);
      if (done) return done;
      i += 1;
    } else if (c === "#" && !started) {
      while (i < text.length && text[i] !== "\n") i += 1;
    } else if (c === ">" || c === "<") {
      // A redirection: a file descriptor number before it goes, and so does
      // the word after it; neither is an argument.
      if (/^[0-9]*$/.test(word)) {
        word = "";
        started = false;
      } else endWord();
      while (text[i] === ">" || text[i] === "<" || text[i] === "&" || text[i] === "|") i += 1;
      dropNext = true;
      // "2>&1": the target is the digit or dash that follows at once.
      if (text[i - 1] === "&" && /[0-9-]/.test(text[i] ?? "")) {
        while (/[0-9-]/.test(text[i] ?? "")) i += 1;
        dropNext = false;
      }
    } else {
      started = true;
      const variable = c === "$" ? shellVariable(text, i) : null;
      if (variable) {
        word += variable.reference;
        i += variable.length;
        continue;
      }
      PLAIN_RUN.lastIndex = i;
      const take = PLAIN_RUN.exec(text)?.[0] ?? c;
      word += take;
      i += take.length;
    }
  }
  endWord();
  return { words, rest: "" };
}

// ---------------------------------------------------------------- cmd.exe

/**
 * Two passes, as on Windows: cmd.exe removes its carets (outside its own
 * quotes) and ends the command at an unescaped line break, & or |; the
 * program's C runtime then splits the line into arguments.
 */
// Outside cmd's quotes: a run of plain characters and caret escapes (a caret
// at a line's end joins the next line and escapes its first character).
const CMD_SEGMENT = /(?:\^(?:\r?\n)?[\s\S]?|[^^"\n&|<>]+)+/y;

/** A run with its carets removed: each caret (and a line break right after it) goes, the character it escapes stays. */
function uncaret(run: string): string {
  let at = run.indexOf("^");
  if (at < 0) return run;
  let out = "";
  let last = 0;
  while (at >= 0) {
    out += run.slice(last, at);
    let next = at + 1;
    if (run[next] === "\r" && run[next + 1] === "\n") next += 1;
    if (run[next] === "\n") next += 1;
    last = next;
    at = run.indexOf("^", next + 1);
  }
  return out + run.slice(last);
}
const INSIDE_QUOTES = /[^"\n]*/y;
const CRT_RUN = /[^\\" \t\r]+/y;

/**
 * Two passes, as on Windows: cmd.exe removes its carets (outside its own
 * quotes) and ends the command at an unescaped line break, & or |; the
 * program's C runtime then splits the line into arguments.
 */
function splitCmd(input: string): Raw | null {
  // Leading blank and comment lines (rem, ::) hold no command.
  // Blanks after a line's last caret are read as the continuation meant.
  const text = input
    .replace(/^(?:[ \t]*(?:(?:rem(?:[ \t][^\n]*)?|::[^\n]*))?\r?\n)*/i, "")
    .replace(/\^[ \t]+(?=\r?\n)/g, "^");
  let line = "";
  let inQuote = false;
  let hasContent = false;
  let rest = "";
  let i = 0;
  while (i < text.length) {
    if (inQuote) {
      // Inside cmd's quotes everything is plain up to the closing quote or
      // the end of the line.
      INSIDE_QUOTES.lastIndex = i;
      const run = (INSIDE_QUOTES.exec(text) as RegExpExecArray)[0];
      line += run;
      i += run.length;
      if (text[i] === '"') {
        inQuote = false;
        line += '"';
        i += 1;
      } else if (i < text.length) {
        rest = text.slice(i);
        break;
      }
      continue;
    }
    CMD_SEGMENT.lastIndex = i;
    const segment = CMD_SEGMENT.exec(text);
    if (segment) {
      // Every quote in such a run is escaped: it reaches the program as a
      // quote but leaves cmd's quote state alone.
      const plain = uncaret(segment[0]);
      line += plain;
      if (!hasContent && /[^ \t\r\f\v\n]/.test(plain)) hasContent = true;
      i += segment[0].length;
      continue;
    }
    const c = text[i] as string;
    if (c === '"') {
      inQuote = true;
      line += '"';
      hasContent = true;
      i += 1;
    } else if (c === "\n" || c === "&" || c === "|") {
      if (hasContent) {
        rest = text.slice(i);
        break;
      }
      i += 1;
    } else {
      // A redirection: the operator, a handle number glued before it and the
      // target word after it are not arguments.
      line = line.replace(/(^|[ \t])[0-9]$/, "$1");
      while (text[i] === ">" || text[i] === "<" || text[i] === "&") i += 1;
      while (text[i] === " " || text[i] === "\t") i += 1;
      while (i < text.length && !/[ \t\r\n]/.test(text[i] as string)) i += 1;
    }
  }
  return crtSplit(line, rest);
}

function indexOr(text: string, what: string, from: number): number {
  const at = text.indexOf(what, from);
  return at < 0 ? text.length : at;
}

/** The C runtime's argument rules (backslashes count only before a quote). */
function crtSplit(line: string, rest: string): Raw | null {
  const words: string[] = [];
  let word = "";
  let started = false;
  let quoted = false;
  let i = 0;
  const QUOTE = 34;
  const BACKSLASH = 92;
  const isQuote = (code: number) => code === QUOTE;
  let nextQuote = -1;
  let nextSlash = -1;
  while (i < line.length) {
    const c = line.charCodeAt(i);
    if (c === BACKSLASH) {
      // The usual case first: one backslash before a quote is a literal quote.
      if (isQuote(line.charCodeAt(i + 1))) {
        word += '"';
        started = true;
        i += 2;
        continue;
      }
      let n = 0;
      while (line.charCodeAt(i) === BACKSLASH) {
        n += 1;
        i += 1;
      }
      started = true;
      if (i < line.length && isQuote(line.charCodeAt(i))) {
        word += "\\".repeat(n >> 1);
        if (n % 2 === 1) {
          word += '"';
          i += 1;
        }
      } else word += "\\".repeat(n);
      continue;
    }
    if (isQuote(c)) {
      started = true;
      if (quoted && isQuote(line.charCodeAt(i + 1))) {
        // "" inside quotes is one literal quote.
        word += '"';
        i += 2;
        continue;
      }
      quoted = !quoted;
      i += 1;
      continue;
    }
    if (!quoted && (c === 32 || c === 9 || c === 13)) {
      if (started) words.push(word);
      word = "";
      started = false;
      i += 1;
      continue;
    }
    let taken: string;
    if (quoted) {
      // Up to the next backslash or quote, found once and kept.
      if (nextQuote < i) nextQuote = indexOr(line, '"', i);
      if (nextSlash < i) nextSlash = indexOr(line, "\\", i);
      taken = line.slice(i, Math.min(nextQuote, nextSlash));
    } else {
      CRT_RUN.lastIndex = i;
      taken = CRT_RUN.exec(line)?.[0] ?? (line[i] as string);
    }
    word += taken;
    started = true;
    i += taken.length;
  }
  // An open quote simply runs to the end of the line on Windows.
  if (started) words.push(word);
  return { words, rest };
}

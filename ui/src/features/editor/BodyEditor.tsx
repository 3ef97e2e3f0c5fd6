// The json and raw body editor: CodeMirror, loaded on first use.
//
// One view serves every tab, but each draft keeps its own editor state (and so
// its own undo history), put aside when another draft is shown: Undo never
// writes one request's body into another. A text that comes from outside (a
// tab opened, a cURL import, an Undo of a notice) replaces the state without
// an undo step and without being reported back as an edit.
import { useEffect, useRef } from "react";
import type { EditorView } from "@codemirror/view";
import type { Compartment, EditorState, Extension } from "@codemirror/state";

type Modules = {
  view: typeof import("@codemirror/view");
  state: typeof import("@codemirror/state");
  commands: typeof import("@codemirror/commands");
  language: typeof import("@codemirror/language");
  json: typeof import("@codemirror/lang-json");
};

let loading: Promise<Modules> | null = null;
function loadModules(): Promise<Modules> {
  loading ??= Promise.all([
    import("@codemirror/view"),
    import("@codemirror/state"),
    import("@codemirror/commands"),
    import("@codemirror/language"),
    import("@codemirror/lang-json"),
  ]).then(([view, state, commands, language, json]) => ({
    view,
    state,
    commands,
    language,
    json,
  }));
  return loading;
}

// States put aside by draft, the most recently used last; a few are enough to
// keep the history of the tabs a user goes back and forth between.
const KEPT = 24;
const kept = new Map<string, EditorState>();

function keep(draftKey: string, state: EditorState): void {
  kept.delete(draftKey);
  kept.set(draftKey, state);
  while (kept.size > KEPT) kept.delete(kept.keys().next().value!);
}

/** Forgets the states put aside (for tests that start from nothing). */
export function forgetBodyEditorStates(): void {
  kept.clear();
}

interface Props {
  /** the draft whose body is edited (the tab's id) */
  draftKey: string;
  value: string;
  onChange: (v: string) => void;
  json: boolean;
  dark: boolean;
}

export default function BodyEditor({ draftKey, value, onChange, json, dark }: Props) {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const modules = useRef<Modules | null>(null);
  const config = useRef<{ language: Compartment; theme: Compartment } | null>(null);
  const shown = useRef<string | null>(null);
  const change = useRef(onChange);
  change.current = onChange;
  const props = useRef({ draftKey, value, json, dark });
  props.current = { draftKey, value, json, dark };

  const languageOf = (m: Modules, isJson: boolean): Extension => (isJson ? [m.json.json()] : []);
  const themeOf = (m: Modules, isDark: boolean): Extension =>
    m.view.EditorView.theme(
      {
        "&": {
          height: "100%",
          fontSize: "13px",
          backgroundColor: "transparent",
        },
        ".cm-scroller": { fontFamily: "var(--font-mono)", lineHeight: "20px" },
        ".cm-gutters": {
          backgroundColor: "transparent",
          border: "none",
          color: "var(--cm-gutter)",
        },
        ".cm-activeLine": {
          backgroundColor: isDark ? "#1e293b66" : "#f1f5f988",
        },
        "&.cm-focused": { outline: "none" },
        ".cm-content": { caretColor: isDark ? "#e2e8f0" : "#0f172a" },
      },
      { dark: isDark },
    );

  /** A fresh state for the text, with an empty history. */
  const freshState = (m: Modules, text: string): EditorState => {
    const c = config.current!;
    const { EditorView, keymap, lineNumbers, highlightActiveLine, drawSelection } = m.view;
    const { commands, language } = m;
    return m.state.EditorState.create({
      doc: text,
      extensions: [
        lineNumbers(),
        highlightActiveLine(),
        drawSelection(),
        commands.history(),
        keymap.of([...commands.defaultKeymap, ...commands.historyKeymap, commands.indentWithTab]),
        language.syntaxHighlighting(bodyHighlight(m), { fallback: true }),
        language.bracketMatching(),
        c.language.of(languageOf(m, props.current.json)),
        c.theme.of(themeOf(m, props.current.dark)),
        EditorView.contentAttributes.of({
          "aria-label": "Body",
          spellcheck: "false",
          "aria-multiline": "true",
          role: "textbox",
        }),
        EditorView.updateListener.of((u) => {
          // Only the user's own edits are reported; setState never comes here.
          if (u.docChanged) change.current(u.state.doc.toString());
        }),
      ],
    });
  };

  /** Shows the draft's own state: the one put aside when it still holds the text, else a fresh one. */
  const show = () => {
    const v = view.current;
    const m = modules.current;
    if (!v || !m) return;
    const { draftKey: key, value: text } = props.current;
    if (shown.current === key && v.state.doc.toString() === text) return;
    if (shown.current !== null && shown.current !== key) keep(shown.current, v.state);
    const aside = kept.get(key);
    kept.delete(key);
    const state = aside && aside.doc.toString() === text ? aside : freshState(m, text);
    v.setState(state);
    shown.current = key;
    reconfigure();
  };

  const reconfigure = () => {
    const v = view.current;
    const m = modules.current;
    const c = config.current;
    if (!v || !m || !c) return;
    // A state put aside may have been made under the other theme or language.
    v.dispatch({
      effects: [
        c.language.reconfigure(languageOf(m, props.current.json)),
        c.theme.reconfigure(themeOf(m, props.current.dark)),
      ],
    });
  };

  useEffect(() => {
    let cancelled = false;
    void loadModules().then((m) => {
      if (cancelled || !host.current) return;
      modules.current = m;
      config.current = {
        language: new m.state.Compartment(),
        theme: new m.state.Compartment(),
      };
      const { draftKey: key, value: text } = props.current;
      const aside = kept.get(key);
      kept.delete(key);
      const state = aside && aside.doc.toString() === text ? aside : freshState(m, text);
      view.current = new m.view.EditorView({ parent: host.current, state });
      shown.current = key;
      reconfigure();
    });
    return () => {
      cancelled = true;
      const v = view.current;
      // Leaving the Body part keeps the draft's history for its return.
      if (v && shown.current !== null) keep(shown.current, v.state);
      v?.destroy();
      view.current = null;
      shown.current = null;
    };
  }, []);

  useEffect(show, [draftKey, value]);
  useEffect(reconfigure, [json, dark]);

  return (
    <div
      ref={host}
      className="h-full min-h-40 overflow-hidden rounded-md border border-slate-300 dark:border-slate-700"
    />
  );
}

// The default style's colours, each replaced by a theme token of styles.css.
const syntaxTokens: Record<string, string> = {
  "#404740": "meta",
  "#708": "keyword",
  "#219": "atom",
  "#164": "literal",
  "#a11": "string",
  "#e40": "escape",
  "#00f": "definition",
  "#30a": "local",
  "#085": "type",
  "#167": "class",
  "#256": "special",
  "#00c": "property",
  "#940": "comment",
  "#f00": "invalid",
};

let highlight: import("@codemirror/language").HighlightStyle | null = null;
/** Syntax colours from the theme's tokens, so that both themes keep readable contrast. */
function bodyHighlight(m: Modules): import("@codemirror/language").HighlightStyle {
  highlight ??= m.language.HighlightStyle.define(
    m.language.defaultHighlightStyle.specs.map((rule) => {
      const colour = typeof rule.color === "string" ? syntaxTokens[rule.color] : undefined;
      return colour ? { ...rule, color: `var(--cm-${colour})` } : rule;
    }),
  );
  return highlight;
}

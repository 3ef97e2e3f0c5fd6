// The json and raw body editor: CodeMirror, loaded on first use.
import { useEffect, useRef } from "react";
import type { EditorView } from "@codemirror/view";

export default function BodyEditor({ value, onChange, json, dark }: { value: string; onChange: (v: string) => void; json: boolean; dark: boolean }) {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const change = useRef(onChange);
  change.current = onChange;

  useEffect(() => {
    let cancelled = false;
    let made: EditorView | null = null;
    void (async () => {
      const [{ EditorView, keymap, lineNumbers, highlightActiveLine, drawSelection }, { EditorState }, commands, language, langJson] =
        await Promise.all([
          import("@codemirror/view"),
          import("@codemirror/state"),
          import("@codemirror/commands"),
          import("@codemirror/language"),
          import("@codemirror/lang-json"),
        ]);
      if (cancelled || !host.current) return;
      const theme = EditorView.theme(
        {
          "&": { height: "100%", fontSize: "13px", backgroundColor: "transparent" },
          ".cm-scroller": { fontFamily: "var(--font-mono)", lineHeight: "20px" },
          ".cm-gutters": { backgroundColor: "transparent", border: "none", color: dark ? "#64748b" : "#94a3b8" },
          ".cm-activeLine": { backgroundColor: dark ? "#1e293b66" : "#f1f5f988" },
          "&.cm-focused": { outline: "none" },
          ".cm-content": { caretColor: dark ? "#e2e8f0" : "#0f172a" },
        },
        { dark },
      );
      made = new EditorView({
        parent: host.current,
        state: EditorState.create({
          doc: value,
          extensions: [
            lineNumbers(),
            highlightActiveLine(),
            drawSelection(),
            commands.history(),
            keymap.of([...commands.defaultKeymap, ...commands.historyKeymap, commands.indentWithTab]),
            language.syntaxHighlighting(language.defaultHighlightStyle, { fallback: true }),
            language.bracketMatching(),
            ...(json ? [langJson.json()] : []),
            theme,
            EditorView.contentAttributes.of({ "aria-label": "Body", spellcheck: "false", "aria-multiline": "true", role: "textbox" }),
            EditorView.updateListener.of((u) => {
              if (u.docChanged) change.current(u.state.doc.toString());
            }),
          ],
        }),
      });
      view.current = made;
    })();
    return () => {
      cancelled = true;
      made?.destroy();
      view.current = null;
    };
    // Rebuilt only when the language or theme changes; text changes are applied below.
  }, [json, dark]);

  useEffect(() => {
    const v = view.current;
    if (v && v.state.doc.toString() !== value) v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: value } });
  }, [value]);

  return <div ref={host} className="h-full min-h-40 overflow-hidden rounded-md border border-slate-300 dark:border-slate-700" />;
}

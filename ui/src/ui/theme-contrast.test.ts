// Every text colour of both themes is readable: at least 4.5:1 against the
// surfaces of its theme, by the WCAG contrast of the colours the browser paints
// (Tailwind's palette in oklch, this program's own tokens in styles.css).
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, resolve } from "node:path";
import { describe, expect, it } from "vitest";

const ui = resolve(__dirname, "../..");
const src = join(ui, "src");

type Rgb = [number, number, number];

function hex(text: string): Rgb {
  let h = text.replace("#", "");
  if (h.length === 3) h = [...h].map((c) => c + c).join("");
  return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16) / 255) as Rgb;
}

/** oklch(L% C h) to gamma-encoded sRGB, clipped to the gamut. */
function oklch(text: string): Rgb {
  const m = /oklch\(\s*([\d.]+)%\s+([\d.]+)\s+([\d.]+|none)\s*\)/.exec(text);
  if (!m) throw new Error(`not an oklch colour: ${text}`);
  const L = Number(m[1]) / 100;
  const C = Number(m[2]);
  const h = m[3] === "none" ? 0 : (Number(m[3]) * Math.PI) / 180;
  const a = C * Math.cos(h);
  const b = C * Math.sin(h);
  const l = (L + 0.3963377774 * a + 0.2158037573 * b) ** 3;
  const mm = (L - 0.1055613458 * a - 0.0638541728 * b) ** 3;
  const s = (L - 0.0894841775 * a - 1.291485548 * b) ** 3;
  const linear = [
    4.0767416621 * l - 3.3077115913 * mm + 0.2309699292 * s,
    -1.2684380046 * l + 2.6097574011 * mm - 0.3413193965 * s,
    -0.0041960863 * l - 0.7034186147 * mm + 1.707614701 * s,
  ];
  return linear.map((c) => {
    const v = Math.min(1, Math.max(0, c));
    return v <= 0.0031308 ? 12.92 * v : 1.055 * v ** (1 / 2.4) - 0.055;
  }) as Rgb;
}

function colour(text: string): Rgb {
  return text.trim().startsWith("#") ? hex(text.trim()) : oklch(text);
}

function luminance([r, g, b]: Rgb): number {
  const lin = (c: number) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

function contrast(a: Rgb, b: Rgb): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
  return (hi + 0.05) / (lo + 0.05);
}

// Tailwind's palette, as the stylesheet defines it.
const palette = new Map<string, Rgb>();
for (const m of readFileSync(join(ui, "node_modules/tailwindcss/theme.css"), "utf8").matchAll(
  /--color-([a-z]+(?:-\d+)?):\s*([^;]+);/g,
)) {
  palette.set(m[1]!, colour(m[2]!));
}

// This program's own tokens: :root for the light theme, .dark for the dark one.
const styles = readFileSync(join(src, "styles.css"), "utf8").replace(/\/\*[\s\S]*?\*\//g, "");
function tokens(selector: string): Map<string, Rgb> {
  const out = new Map<string, Rgb>();
  const blocks = [...styles.matchAll(/([^{}]+)\{([^}]*)\}/g)].filter((b) => b[1]!.trim() === selector);
  for (const block of blocks)
    for (const m of block[2]!.matchAll(/--([a-z-]+):\s*(#[0-9a-fA-F]{3,6})\s*;/g)) out.set(m[1]!, hex(m[2]!));
  return out;
}

// The surfaces text stands on: the window, the panels, the sidebar.
const surfaces = {
  light: ["#ffffff", palette.get("slate-50")!],
  dark: ["#0b0f17", "#0e131c", palette.get("slate-900")!],
} as const;
const surfaceOf = (s: string | Rgb): Rgb => (typeof s === "string" ? hex(s) : s);

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.(tsx?|css)$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

interface Pair {
  where: string;
  text: Rgb;
  on: Rgb[];
}

const colourClass = (kind: "text" | "bg") =>
  new RegExp(
    `(?<![\\w-])((?:[\\w[\\]=&-]+:)*)${kind}-(white|black|[a-z]+-\\d{2,3}|\\[#[0-9a-fA-F]{3,6}\\])(?:/(\\d+))?(?![\\w/-])`,
    "g",
  );

/** A see-through background over a surface, blended as the browser paints it. */
const over = (top: Rgb, alpha: number, under: Rgb): Rgb =>
  top.map((c, i) => alpha * c + (1 - alpha) * under[i]!) as Rgb;

function paletteColour(name: string): Rgb {
  if (name.startsWith("[#")) return hex(name.slice(1, -1));
  const c = palette.get(name);
  if (!c) throw new Error(`unknown palette colour ${name}`);
  return c;
}

/**
 * The text colours of each class list in the sources, per theme, with what
 * they stand on: the list's own background for that theme when it has one,
 * else the theme's surfaces. A list without a dark text colour keeps its light
 * one in the dark theme, and so is checked there too.
 */
function pairs(theme: "light" | "dark"): Pair[] {
  const out: Pair[] = [];
  for (const file of sources(src)) {
    const code = readFileSync(file, "utf8");
    for (const literal of code.matchAll(/"[^"\n]*"|`[^`]*`|'[^'\n]*'/g)) {
      const list = literal[0];
      const found = (kind: "text" | "bg") =>
        [...list.matchAll(colourClass(kind))]
          // Disabled controls are exempt from the contrast rule.
          .filter((m) => !m[1]!.includes("disabled:") && !m[1]!.includes("placeholder:"))
          .map((m) => ({
            dark: m[1]!.includes("dark:"),
            base: m[1] === "" || m[1] === "dark:",
            name: m[2]!,
            alpha: m[3] ? Number(m[3]) / 100 : 1,
          }));
      const placeholders = [...list.matchAll(colourClass("text"))]
        .filter((m) => m[1]!.includes("placeholder:"))
        .map((m) => ({
          dark: m[1]!.includes("dark:"),
          base: false,
          name: m[2]!,
          alpha: 1,
        }));
      const texts = [...found("text"), ...placeholders];
      if (texts.length === 0) continue;
      const bgs = found("bg").filter((b) => b.base);
      const bgFor = (dark: boolean) =>
        bgs.find((b) => b.dark === dark) ?? (dark ? bgs.find((b) => !b.dark) : undefined);
      const bg = bgFor(theme === "dark");
      const under = surfaces[theme].map(surfaceOf);
      const on = bg
        ? bg.alpha < 1
          ? under.map((u) => over(paletteColour(bg.name), bg.alpha, u))
          : [paletteColour(bg.name)]
        : under;
      const mine = texts.filter((t) => t.dark === (theme === "dark"));
      const inherited =
        theme === "dark" ? texts.filter((t) => !t.dark && !texts.some((d) => d.dark && d.base === t.base)) : [];
      for (const t of [...mine, ...inherited]) {
        if (t.name === "white" || t.name === "black") {
          if (!bg) continue;
        }
        out.push({
          where: `${file.slice(src.length + 1)}: text-${t.name}${bg ? ` on bg-${bg.name}` : ""}`,
          text: t.name === "white" ? hex("#fff") : t.name === "black" ? hex("#000") : paletteColour(t.name),
          on,
        });
      }
    }
  }
  return out;
}

describe("theme contrast", () => {
  it.each(["light", "dark"] as const)("every %s text colour reaches 4.5:1 on what it stands on", (theme) => {
    const found = pairs(theme);
    expect(found.length).toBeGreaterThan(20);
    const weak = new Set<string>();
    for (const p of found) {
      const worst = Math.min(...p.on.map((s) => contrast(p.text, s)));
      if (worst < 4.5) weak.add(`${p.where} ${worst.toFixed(2)}:1`);
    }
    expect([...weak]).toEqual([]);
  });

  it.each([
    ["light", ":root"],
    ["dark", ".dark"],
  ] as const)("the body editor's %s line numbers and syntax colours reach 4.5:1", (theme, selector) => {
    const own = tokens(selector);
    const editor = [...own].filter(([k]) => k.startsWith("cm-") || k.startsWith("json-"));
    expect(editor.map(([k]) => k)).toEqual(
      expect.arrayContaining(["cm-gutter", "cm-string", "cm-literal", "cm-atom", "cm-property", "cm-escape"]),
    );
    // The Pretty view's JSON colours, each theme with all five.
    expect(editor.map(([k]) => k)).toEqual(
      expect.arrayContaining(["json-key", "json-string", "json-number", "json-boolean", "json-null"]),
    );
    const weak = editor.flatMap(([k, c]) =>
      surfaces[theme]
        .map((s) => [k, contrast(c, surfaceOf(s))] as const)
        .filter(([, r]) => r < 4.5)
        .map(([n, r]) => `${n} ${r.toFixed(2)}:1`),
    );
    expect(weak).toEqual([]);
  });

  it.each([
    ["light", ":root", "#0f172a"],
    ["dark", ".dark", "#e5e7eb"],
  ] as const)(
    "in the %s theme the body's text and JSON colours stay readable on search highlights",
    (theme, selector, text) => {
      const own = tokens(selector);
      const match = own.get("match");
      const current = own.get("match-current");
      const ring = own.get("match-ring");
      expect(match && current && ring).toBeTruthy();
      const colours: [string, Rgb][] = [["text", hex(text)], ...[...own].filter(([k]) => k.startsWith("json-"))];
      expect(colours.length).toBe(6);
      const weak = colours.flatMap(([k, c]) =>
        [
          ["match", match!],
          ["match-current", current!],
        ]
          .map(([bg, b]) => [`${k} on ${bg as string}`, contrast(c, b as Rgb)] as const)
          .filter(([, r]) => r < 4.5)
          .map(([n, r]) => `${n} ${r.toFixed(2)}:1`),
      );
      expect(weak).toEqual([]);
      // The current match stands out from the others by its ring, visible (3:1) on the pane and on the other matches.
      for (const under of [...surfaces[theme].map(surfaceOf), match!])
        expect(contrast(ring!, under)).toBeGreaterThanOrEqual(3);
      expect(current).not.toEqual(match);
    },
  );

  it("the page's own text colours reach 4.5:1", () => {
    expect(contrast(hex("#0f172a"), hex("#ffffff"))).toBeGreaterThanOrEqual(4.5);
    expect(contrast(hex("#e5e7eb"), hex("#0b0f17"))).toBeGreaterThanOrEqual(4.5);
  });

  it("computes WCAG contrast as the guidelines do", () => {
    expect(contrast(hex("#000"), hex("#fff"))).toBeCloseTo(21, 5);
    expect(contrast(hex("#767676"), hex("#fff"))).toBeCloseTo(4.54, 2);
    // slate-500 as the browser paints it is #62748e.
    expect(oklch("oklch(55.4% 0.046 257.417)").map((c) => Math.round(c * 255))).toEqual(
      hex("#62748e").map((c) => Math.round(c * 255)),
    );
  });
});

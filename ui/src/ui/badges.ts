// Colours and initials of environment badges, and the method badge's look.

export type BadgeClass = "production" | "staging" | "development" | "palette";

const classColours: Record<Exclude<BadgeClass, "palette">, string> = {
  production: "#b91c1c",
  staging: "#b45309",
  development: "#15803d",
};

export const paletteColours = ["#1d4ed8", "#0f766e", "#7e22ce", "#be185d", "#475569"] as const;

// "\b" as JavaScript has it: between [A-Za-z0-9_] and anything else.
const patterns: [Exclude<BadgeClass, "palette">, RegExp][] = [
  ["production", /\b(prod|production|live|prd)\b/i],
  ["staging", /\b(stage|staging|stg|uat|qa|preprod|pre-prod)\b/i],
  ["development", /\b(dev|development|local|localhost|sandbox|test)\b/i],
];

export function djb2(text: string): number {
  let h = 5381;
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 33) + text.charCodeAt(i)) >>> 0;
  return h;
}

// "pre-prod" is a staging word, but its "prod" alone would read as
// production first; it is taken out before the production test.
const preProd = /\bpre-prod\b/gi;

export function badgeClass(name: string): BadgeClass {
  const trimmed = name.trim();
  for (const [cls, re] of patterns)
    if (re.test(cls === "production" ? trimmed.replace(preProd, " ") : trimmed)) return cls;
  return "palette";
}

export function badgeColour(name: string): string {
  const cls = badgeClass(name);
  if (cls !== "palette") return classColours[cls];
  return paletteColours[djb2(name.trim().toLowerCase()) % paletteColours.length] as string;
}

export function badgeInitials(name: string): string {
  const parts = name
    .trim()
    .split(/[\s_\-./]+/)
    .filter((p) => p !== "");
  const first = parts[0];
  if (first === undefined) return "?";
  const second = parts[1];
  if (second === undefined) {
    const chars = Array.from(first);
    return (chars[0] ?? "").toUpperCase() + (chars[1] ?? "").toLowerCase();
  }
  return (Array.from(first)[0] ?? "").toUpperCase() + (Array.from(second)[0] ?? "").toUpperCase();
}

export function methodLabel(method: string): string {
  if (method === "DELETE") return "DEL";
  if (method === "OPTIONS") return "OPT";
  return method;
}

export function methodColourClass(method: string): string {
  switch (method) {
    case "GET":
      return "text-emerald-700 dark:text-emerald-400";
    case "POST":
      return "text-amber-700 dark:text-amber-400";
    case "PUT":
      return "text-indigo-600 dark:text-indigo-400";
    case "PATCH":
      return "text-violet-600 dark:text-violet-400";
    case "DELETE":
      return "text-red-600 dark:text-red-400";
    default:
      return "text-slate-500 dark:text-slate-400";
  }
}

import js from "@eslint/js";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";

export default tseslint.config(
  { ignores: ["dist", "node_modules"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["src/**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
    },
  },
  // The layers' one-way arrows: app -> features -> store-react -> core, and ui
  // beside them. Each block names what its folder may not import.
  layer("src/core", "ui/src/core holds no React code and imports no layer above it.", [
    "react",
    "react-dom",
    "react/*",
    "react-dom/*",
    ...above("features", "app", "store-react", "ui"),
  ]),
  layer(
    "src/store-react",
    "ui/src/store-react binds the core to React and knows no screen.",
    above("features", "app", "ui"),
  ),
  layer(
    "src/ui",
    "ui/src/ui is the shared toolbox: it knows no feature, store or app.",
    above("features", "app", "store-react"),
  ),
  {
    files: ["src/features/**/*.{ts,tsx}"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            { group: above("app"), message: "Features never import the app: the app composes them." },
            {
              // "../<other>/<file>" from inside a feature, or a deep path through "features/".
              regex: "^(\\.\\./(?!\\.\\.)[^/]+/|.*/features/[^/]+/)",
              message: 'Reach another feature only through its index.ts (import "../<feature>").',
            },
          ],
        },
      ],
    },
  },
  {
    files: ["src/app/**/*.{ts,tsx}", "src/main.tsx"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            {
              regex: ".*/features/[^/]+/",
              message: 'The app reaches a feature only through its index.ts (import "../features/<feature>").',
            },
          ],
        },
      ],
    },
  },
);

function above(...folders) {
  return folders.flatMap((f) => [`**/${f}`, `**/${f}/**`]);
}

function layer(folder, message, group) {
  return {
    files: [`${folder}/**/*.{ts,tsx}`],
    rules: { "no-restricted-imports": ["error", { patterns: [{ group, message }] }] },
  };
}

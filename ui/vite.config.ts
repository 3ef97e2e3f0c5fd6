import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    sourcemap: false,
    chunkSizeWarningLimit: 2048,
    rolldownOptions: {
      // Escaped, the first script is all ASCII: WebKit keeps such a source in
      // one byte per character and JavaScriptCore parses it faster than the
      // two-byte source a single arrow or ellipsis would make of it.
      output: { charset: "ascii" },
      // Feature and toolbox modules only declare: loading one runs nothing
      // (registration happens in app/; the appearance module is the one
      // exception). Told so, the bundler leaves a module that the first script
      // reaches only through an index.ts, and that only lazy chunks use, out of
      // the first script.
      treeshake: {
        moduleSideEffects: (id: string) =>
          !/[\\/]src[\\/](features|ui)[\\/]/.test(id) || /[\\/]src[\\/]ui[\\/]appearance\.ts$/.test(id),
      },
    },
  },
  worker: { format: "es" },
});

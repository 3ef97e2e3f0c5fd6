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
      // Feature modules only declare: loading one runs nothing. Told so, the
      // bundler leaves a module that the first script reaches only through a
      // feature's index.ts, and uses only from lazy chunks, out of the first
      // script. Registration happens in app/, never at a feature's top level.
      treeshake: { moduleSideEffects: (id: string) => !/[\\/]src[\\/]features[\\/]/.test(id) },
    },
  },
  worker: { format: "es" },
});

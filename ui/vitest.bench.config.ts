import { defineConfig } from "vitest/config";

// The core's benchmarks in bench/ui: plain Node, one file at a time, output shown.
export default defineConfig({
  test: {
    dir: "../bench/ui",
    include: ["**/*.run.ts"],
    environment: "node",
    fileParallelism: false,
    testTimeout: 120_000,
    silent: false,
  },
});

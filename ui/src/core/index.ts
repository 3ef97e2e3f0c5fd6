// The interface core: plain TypeScript, no React, no features.
export * from "./documents";
export * from "./state";
export * from "./reducer";
export * from "./error-codes";
export * from "./native";
export * from "./prepare";
export * from "./send";
export * from "./history";
export * from "./sortkeys";
export * from "./placement";
export * from "./duplicate";
export * from "./save-queue";
export * from "./workspace";
export * from "./store";
export * from "./files";

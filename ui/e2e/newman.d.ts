// What the export journey uses of newman's API (the package ships no types).
declare module "newman" {
  interface RunFailure {
    error: { name: string; message: string };
  }
  interface RunSummary {
    run: { failures: RunFailure[] };
  }
  interface RunOptions {
    collection: unknown;
    envVar?: { key: string; value: string }[];
    reporters?: string[];
    ignoreRedirects?: boolean;
  }
  const newman: {
    run(options: RunOptions, done: (err: Error | null, summary: RunSummary) => void): unknown;
  };
  export default newman;
}

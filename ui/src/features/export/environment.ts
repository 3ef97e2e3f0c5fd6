// A Postman environment file of one environment: every secret value empty.
import type { Environment } from "../../core";
import { scrubText, type Replacement } from "./rules";

export function buildPostmanEnvironment(environment: Environment): Record<string, unknown> {
  const secrets: Replacement[] = environment.variables
    .filter((v) => v.secret && (v.value ?? "") !== "")
    .map((v): Replacement => [v.value!, `{{${v.key}}}`])
    .sort((a, b) => b[0].length - a[0].length);
  return {
    name: environment.name,
    values: environment.variables.map((v) => ({
      key: v.key,
      value: v.secret ? "" : scrubText(v.value ?? "", secrets),
      type: v.secret ? "secret" : "default",
      enabled: v.enabled,
    })),
  };
}

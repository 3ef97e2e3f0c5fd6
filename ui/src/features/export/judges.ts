// The format's own tools as judges of what the exports write (tests only).
/// <reference types="node" />
import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import Ajv from "ajv";
import addFormats from "ajv-formats";
import SwaggerParser from "@apidevtools/swagger-parser";
import { Collection, type Item } from "postman-collection";

const here = fileURLToPath(new URL(".", import.meta.url));
const repoRoot = resolve(here, "../../../..");
// The shared fixtures sit beside the repository (a worktree elsewhere may point at them).
const sharedDir = process.env.PELKAN_SHARED_DIR ?? join(repoRoot, "../shared");

let validator: ReturnType<Ajv["compile"]> | null = null;

/** Schema errors of a Postman document, or null when it is valid. */
export function postmanSchemaErrors(doc: unknown): string | null {
  if (!validator) {
    const ajv = new Ajv({ strict: false, allErrors: true });
    addFormats(ajv);
    validator = ajv.compile(
      JSON.parse(readFileSync(join(sharedDir, "fixtures/postman-collection-v2.1.0.schema.json"), "utf8")),
    );
  }
  return validator(doc) ? null : JSON.stringify(validator.errors);
}

/** The requests as the Postman SDK reads them. */
export function sdkItems(doc: unknown): Item[] {
  const items: Item[] = [];
  new Collection(doc as never).forEachItem((item) => void items.push(item));
  return items;
}

/** Validation failure of an OpenAPI document, or null when it is valid. */
export async function openApiErrors(doc: unknown): Promise<string | null> {
  try {
    // The validator changes what it is given; it gets a copy.
    await SwaggerParser.validate(structuredClone(doc) as never);
    return null;
  } catch (e) {
    return e instanceof Error ? e.message : String(e);
  }
}
